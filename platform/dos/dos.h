// All DOS services in one include.
#pragma once
#include "dos/clock.h"
#include "dos/drive.h"
#include "dos/files.h"
#include "dos/memory.h"
#include "dos/paths.h"
#include "dos/process.h"
#include "dos/speaker.h"
