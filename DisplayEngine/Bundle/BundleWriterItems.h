#pragma once

#include "DisplayEngine/Bundle/BundleManifest.h"
#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "DisplayEngine/Bundle/BundleWriterFiles.h"
#include "DisplayEngine/Bundle/BundleWriterSources.h"

#include <QImage>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine::BundleWriter {

using AssetMap = std::map<std::string, BundleAsset>;

// One source's assets and its manifest item; nothing when the source is left out (with a
// report). A left-out source leaves no file behind and adds nothing to the counts. Throws
// BundleWriteError when a copy fails. `copied` hears the bytes of the source's copies (the
// video, the original) as they are written.
std::optional<BundleItem> writeItemAssets(const SourceRecord& record, const BundleWriteRequest& request,
                                          const std::filesystem::path& staging, BundleDerivativeEncoding& encoder,
                                          BundleVideoSourcing& videoSource, std::vector<BundleWriteReport>& reports,
                                          BundleWriteResult& result, bool includeOriginals,
                                          const BytesCopied& copied = {});

// The bytes writeItemAssets copies of a source unchanged: a video's own file and the original.
std::int64_t copiedBytesOf(const SourceRecord& record, bool includeOriginals);

// A poster's two JPEG tiers into the asset map; true when both were written. When only one
// was, it is removed again and nothing is added.
bool writeImageDerivatives(const QImage& poster, const SourceRecord& record, const std::filesystem::path& staging,
                           AssetMap& assets, const BundleWriteRequest& request, BundleWriteResult& result);

// Copies an animated GIF or WebP of at most the animation cap; true when copied.
bool writeAnimatedAsset(const SourceRecord& record, const std::filesystem::path& staging, AssetMap& assets,
                        const BundleWriteRequest& request, BundleWriteResult& result,
                        std::vector<BundleWriteReport>& reports);

// A WebP with animation frames, or a GIF of more than one image.
bool isAnimatedSource(const std::filesystem::path& source);

// Copies the logo as "assets/branding/logo.png", whatever its format; its bundle path, or
// nothing when there is no logo file. Throws BundleWriteError.
std::optional<std::string> copyLogo(const BundleBrandingWriteInput& branding, const std::filesystem::path& staging);

// The read-me text, written atomically. Throws BundleWriteError.
std::string readmeText(const BundleManifest& manifest, bool withPlayer);
void writeReadme(const BundleManifest& manifest, const std::filesystem::path& file, bool withPlayer);

} // namespace engine::BundleWriter
