#include "platform/Handheld.h"
