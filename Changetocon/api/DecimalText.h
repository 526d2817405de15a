// The engine's reader of decimal numbers, for the front ends' options and
// settings: a number typed or kept is read as the engine reads its own.
#pragma once

#include "Changetocon/core/DecimalText.h"
