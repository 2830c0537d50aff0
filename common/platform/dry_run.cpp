#include "common/platform/dry_run.h"

namespace velto {

TRecordingScope::TRecordingScope(bool ADryRun) : FDryRun(ADryRun) {}

TRecordingScope::~TRecordingScope() = default;

const TRunRecord& TRecordingScope::Record() {
    return FRecord;
}

} // namespace velto
