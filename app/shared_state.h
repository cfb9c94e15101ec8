// The tool's process-wide state: the records the last generation selected, and two flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/codec.h"

namespace app {

// A Text array: items numbered from 1 (index 0 holds item 1), owned by the array.
using TextArray = std::vector<platform::Text>;

// At least one record matched the chosen region in the current or last generation.
extern std::atomic<std::int32_t> g_recordsFound;
// The stored "Number" fields of the matching records, still enciphered, in record order.
extern std::unique_ptr<TextArray> g_segmentTexts;
// The deciphered "Area" texts of the same records, in the same order.
extern std::unique_ptr<TextArray> g_regionTexts;
// A generation has produced all its rows; the export is allowed only while it is 1. Written by the
// worker, read by the window thread.
extern std::atomic<std::int32_t> g_generationFinished;

// A generation is running: set by the start handler before it starts the worker, cleared by the
// worker when the generation has returned. It keeps a second generation from starting, and the
// clean-up from freeing the arrays under a running one.
extern std::atomic<bool> g_generationRunning;

// Makes both arrays empty, freeing their old items, the segment array first. An array that exists
// keeps its room, so that the next generation's records go into memory already had.
void ResetNumberArrays();

// The clean-up routine: releases the items of each array and the array itself, segments first.
// While a generation is running the arrays are left to it: the process is ending, and they go
// with it.
void FreeNumberArrays();

}  // namespace app
