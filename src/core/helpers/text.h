#pragma once
// All text and value helpers in one include.

#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/datetime.h"
#include "core/helpers/escape.h"
#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "core/helpers/net.h"
#include "core/helpers/utf8.h"
