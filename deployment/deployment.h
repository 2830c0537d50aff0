#pragma once

// The engine's public API. Programs and tests include this one header.

#include "common/base_list.h"
#include "common/base_log.h"
#include "common/command_line.h"
#include "common/date_time.h"
#include "common/error.h"
#include "common/file_common.h"
#include "common/ini_file.h"
#include "common/lang.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "common/platform/process.h"
#include "common/platform/system.h"
#include "common/text_file.h"
#include "common/xml_document.h"
#include "common/xml_helpers.h"
