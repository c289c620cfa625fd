#pragma once

#include "DisplayEngine/Bundle/BundleManifest.h"
#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "DisplayEngine/Bundle/BundleWriterFiles.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace engine::BundleWriter {

using ProgressFunction = std::function<void(const BundleWriteProgress&)>;
using CancellationTest = std::function<bool()>;

// One whole export, returning when done: the bundle is built in a staging folder beside its
// final place and moved there only once complete. Sources are digested and written on the
// request's worker threads meanwhile; progress is called on the caller's thread, in source
// order. The cancellation test is asked there and, between two stretches of a long copy, on
// the worker threads too. Never throws: every failure is a result. The bundle is dated
// `created`, which its caller reads from its own clock.
BundleWriteResult write(const BundleWriteRequest& request, platform::TimePoint created, const ProgressFunction& progress,
                        const CancellationTest& isCancelled);

// A seed for a random order, uniform below 2^53, drawn before the export so the host knows it.
std::int64_t makeShuffleSeed();

// Uniform in 0 ..< n from the system's random source (multiply and reject); n must be positive.
std::uint64_t randomBelow(std::uint64_t n);

// "bundle.json" as the writer writes it: the manifest's bytes, atomically. Throws BundleWriteError.
void writeManifest(const BundleManifest& manifest, const std::filesystem::path& file);

// Copies the player payload to "player/<platform>" and its entry once more to the top level;
// sets playerBytesWritten and returns the manifest's one player entry. `copied`, when given,
// hears each stretch of bytes written. Throws BundleWriteError.
std::vector<BundlePlayerEntry> copyPlayerPayload(const BundleWriteRequest& request,
                                                 const std::filesystem::path& staging, BundleWriteResult& result,
                                                 const BytesCopied& copied = {});

} // namespace engine::BundleWriter
