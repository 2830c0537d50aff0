#pragma once

// Text conversions between the engine (UTF-8 std::string, TStringList) and the window's Qt
// controls, shared by the window's source files.

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <string>

#include "common/lang.h"
#include "common/strings.h"

namespace velto {

inline QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}
inline std::string S(const QString& AText) {
    return AText.toStdString();
}

inline QStringList ToQStringList(const TStringList& AList) {
    QStringList result;
    for (const std::string& item : AList)
        result << Q(item);
    return result;
}

inline TStringList ToStringList(const QStringList& AList) {
    TStringList result;
    for (const QString& item : AList)
        result.push_back(S(item));
    return result;
}

// One memo line is one list entry.
inline TStringList MemoToList(const QPlainTextEdit* AMemo) {
    return SplitLines(S(AMemo->toPlainText()));
}

inline void SetMemoLines(QPlainTextEdit* AMemo, const TStringList& ALines) {
    AMemo->setPlainText(ToQStringList(ALines).join(QLatin1Char('\n')));
}

} // namespace velto
