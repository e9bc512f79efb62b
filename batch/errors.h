#pragma once
#include "office/failure.h"
