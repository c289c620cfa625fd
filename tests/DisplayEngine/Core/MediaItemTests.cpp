/*
 * Checks the basic media data: extension tables, detection of animated WebP files, item identity
 * and display names, enum texts, and the JSON forms of metadata and cloud sources. Enum texts are
 * what the JSON stores, so an unknown text makes decoding fail with DecodingError. The WebP tests
 * share a fixture that writes small files into a temporary folder, while the others work on values
 * in memory. The id test also runs several threads against one id source.
 */
#include "DisplayEngine/Core/CloudSource.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/Core/JsonCoding.h"
#include "DisplayEngine/Core/MediaExtensions.h"
#include "DisplayEngine/Core/VideoPreviewMode.h"
#include "DisplayEngine/Core/WebPAnimationDetector.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::newItem;

using namespace engine;

namespace {

TEST(VideoExtensionsTest, TierLookupFollowsTheTablesInAnyLetterCase)
{
    // Letter case is ignored, but nothing is trimmed: a leading dot or a trailing space makes the
    // extension unknown. Callers have to pass the bare extension.
    const struct {
        const char* extension;
        std::optional<VideoTier> tier;
    } cases[] = {
        {"mp4", VideoTier::tier1}, {"MP4", VideoTier::tier1}, {"Mov", VideoTier::tier1}, {"qt", VideoTier::tier1},
        {"3GPP", VideoTier::tier2}, {"m2ts", VideoTier::tier2}, {"RMVB", VideoTier::tier3},
        {"webm", VideoTier::tier3}, {"", std::nullopt}, {"mpg", std::nullopt}, {"mp4 ", std::nullopt},
        {".mp4", std::nullopt}, {"jpg", std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(VideoExtensions::tier(testCase.extension), testCase.tier) << '"' << testCase.extension << '"';
    EXPECT_EQ(VideoExtensions::all().size(), 14u);
}

TEST(VideoExtensionsTest, StillImageTableHoldsExactlyItsEighteenExtensions)
{
    // Unlike the video lookup, this table is case-sensitive and holds lower-case texts, so "JPG"
    // is not found. A path should go through lowercasedPathExtension first. Close variants such as
    // "tif" are not implied by "tiff".
    const auto& images = supportedImageExtensions();
    EXPECT_EQ(images.size(), 18u);
    for (const char* present : {"tiff", "jpeg", "heic", "raf", "cr3", "webp"})
        EXPECT_TRUE(images.contains(std::string_view(present))) << present;
    for (const char* absent : {"tif", "jpe", "JPG", "mp4"})
        EXPECT_FALSE(images.contains(std::string_view(absent))) << absent;
    // The extension starts at the last dot, so the leading dot of a hidden file does not matter
    // here. A name without a dot gives an empty text.
    EXPECT_EQ(lowercasedPathExtension("/a/b/.IMG_1.JPG"), "jpg");
    EXPECT_EQ(lowercasedPathExtension("/a/b/notes"), "");
}

// GoogleTest builds a new fixture object for each test, so the folder and the counter start afresh
// and files from one test cannot influence another.
class WebPDetectorTest : public ::testing::Test {
protected:
    // The counter gives each file a new name (f0.webp, f1.webp and so on), so a case cannot pick
    // up the content or permissions of an earlier one.
    std::filesystem::path write(const std::string& bytes)
    {
        const auto file = folder / ("f" + std::to_string(counter++) + ".webp");
        testing_support::writeFile(file, bytes);
        return file;
    }
    // The size field contains zero bytes, so its length of 4 is passed explicitly; built from the
    // bare literal, the string would end at the first zero. The header is 4 + 4 + 4 = 12 bytes
    // long.
    static std::string header() { return std::string("RIFF") + std::string("\x10\0\0\0", 4) + "WEBP"; }

    testing_support::TempDir folder;
    int counter = 0;
};

TEST_F(WebPDetectorTest, AnswersFromTheFirstBytesOnly)
{
    // Fills up to the offset so that ANMF starts exactly there. The offset must be at least 12, or
    // resize would cut into the header. The 64 bytes at the end make the file continue past the
    // mark.
    const auto padded = [](std::size_t anmfOffset) {
        std::string bytes = header();
        bytes.resize(anmfOffset, 'x');
        return bytes + "ANMF" + std::string(64, 'y');
    };
    // The mark counts when it lies wholly within the first 4096 bytes. At 4092 it ends at 4092 + 4
    // = 4096 and is found; at 4094 just "AN" is inside and the answer is false. Both signatures
    // are compared with exact letter case.
    const struct {
        std::string name;
        std::string bytes;
        bool animated;
    } cases[] = {
        {"12 bytes", header(), false},
        {"13 bytes without ANMF", header() + "V", false},
        {"ANMF right after the header", header() + "ANMF", true},
        {"ANMF at 4000", padded(4000), true},
        {"ANMF ending at 4096", padded(4092), true},
        {"ANMF straddling 4096", padded(4094), false},
        {"ANMF beyond 4096", padded(5000), false},
        {"lower-case riff", "riff" + header().substr(4) + "ANMF", false},
        {"RIFX", "RIFX" + header().substr(4) + "ANMF", false},
        {"not WEBP", "RIFF" + std::string(4, '\0') + "WAVE" + "ANMF", false},
        {"empty", "", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(WebPAnimationDetector::isAnimatedWebP(write(testCase.bytes)), testCase.animated) << testCase.name;

    // One letter off in either signature is no WebP; the size bytes are never looked at.
    const std::string animated = header() + "ANMF";
    // Offsets 4 to 7 are left out because they hold the size. The letter X occurs in neither RIFF
    // nor WEBP, so the replacement really alters the signature at each offset.
    for (std::size_t offset : {0, 1, 2, 3, 8, 9, 10, 11}) {
        std::string bytes = animated;
        bytes[offset] = 'X';
        EXPECT_FALSE(WebPAnimationDetector::isAnimatedWebP(write(bytes))) << "letter " << offset;
    }
    std::string anySize = animated;
    anySize.replace(4, 4, "\xff\xff\xff\xff");
    EXPECT_TRUE(WebPAnimationDetector::isAnimatedWebP(write(anySize)));
}

TEST_F(WebPDetectorTest, UnopenableFilesAnswerFalse)
{
    EXPECT_FALSE(WebPAnimationDetector::isAnimatedWebP(folder / "missing.webp"));
    // A directory can exist and still have no bytes to read, so it must answer false like a
    // missing file.
    EXPECT_FALSE(WebPAnimationDetector::isAnimatedWebP(folder.path()));
    // A FIFO named like a photo must not block the scan.
    const auto fifo = folder / "pipe.webp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and none exists here. A detector
    // that did so would hang the test instead of failing it.
    EXPECT_FALSE(WebPAnimationDetector::isAnimatedWebP(fifo));
    // The content is that of an animated file, so a false answer can come just from the read
    // permission taken away next.
    const auto locked = write(header() + "ANMF");
    ::chmod(locked.c_str(), 0);
    if (::geteuid() != 0) { // root reads it anyway
        EXPECT_FALSE(WebPAnimationDetector::isAnimatedWebP(locked));
    }
}

TEST(ImageItemTest, EqualityIsIdentityOnly)
{
    // Both items have the same path and name but different ids. The copy below keeps its id and
    // stays equal although its URL and type change, so comparing items cannot tell whether their
    // content has changed.
    const ImageItem first = newItem("/photos/a.jpg", "a.jpg");
    const ImageItem second = newItem("/photos/a.jpg", "a.jpg");
    EXPECT_NE(first, second);
    ImageItem copy = first;
    copy.url = "/elsewhere/b.jpg";
    copy.mediaType = MediaType::video;
    EXPECT_EQ(copy, first);
}

TEST(ImageItemTest, EveryItemGetsItsOwnRandomId)
{
    // A scan makes tens of thousands at once, on workers sharing the start-up's source; none may
    // share an id or read as another kind, nor meet an id of another source.
    constexpr int threads = 4;
    constexpr int perThread = 20'000;
    ImageItemIds source;
    // Sized before the threads start, so the references they take stay valid. Each thread appends
    // to its own vector, which leaves the id source as the one object they share.
    std::vector<std::vector<QUuid>> made(threads);
    {
        // A jthread joins when it is destroyed, so at the end of this block the ids are complete
        // and can be read without a lock.
        std::vector<std::jthread> makers;
        for (int thread = 0; thread < threads; ++thread)
            makers.emplace_back([&source, &ids = made[std::size_t(thread)]] {
                for (int index = 0; index < perThread; ++index)
                    ids.push_back(ImageItem(source.next(), "/photos/IMG_0001.jpg").id);
            });
    }
    std::set<QUuid> ids;
    for (const auto& ofThread : made)
        for (const QUuid& id : ofThread) {
            ASSERT_EQ(id.version(), QUuid::Random);
            ASSERT_EQ(id.variant(), QUuid::DCE);
            ids.insert(id);
        }
    // The set drops duplicates, so one repeated id among the 4 * 20,000 = 80,000 would make it
    // smaller.
    EXPECT_EQ(ids.size(), std::size_t(threads * perThread));

    // A second source must not repeat the first one's ids, as two sources starting from the same
    // state would.
    ImageItemIds another;
    for (int index = 0; index < perThread; ++index)
        ASSERT_FALSE(ids.contains(another.next())) << index;
}

TEST(ImageItemTest, DisplayNamePrefersMetadataEvenWhenEmpty)
{
    ImageItem item = newItem("/photos/a.jpg");
    EXPECT_EQ(item.displayName(), "a.jpg");
    // Metadata that is present wins even with an empty name; the file name is used when there is
    // no metadata at all.
    item.metadata = ImageMetadata{.id = "1", .name = ""};
    EXPECT_EQ(item.displayName(), "");
}

TEST(ImageItemTest, DisplayTextByFormatForLocalAndCloudItems)
{
    // A local item shows parts of its path. A cloud item shows the provider's title in place of
    // the folder, even for the full path, so the location of the cached file does not appear.
    const ImageItem local = newItem("/a/b/c.jpg");
    ImageItem cloud = newItem("/cache/123.jpg");
    cloud.cloudSource = CloudSource{.provider = CloudProviderType::dropbox, .accountId = "acc", .imageId = "123"};
    cloud.metadata = ImageMetadata{.id = "123", .name = "x.jpg"};
    // Without metadata the name falls back to that of the cached file, 123.jpg, while the
    // provider's title still stands in front.
    ImageItem cloudWithoutMetadata = cloud;
    cloudWithoutMetadata.metadata.reset();
    cloudWithoutMetadata.cloudSource->provider = CloudProviderType::icloud;

    EXPECT_EQ(local.displayText(FileDisplayFormat::filenameOnly), "c.jpg");
    EXPECT_EQ(local.displayText(FileDisplayFormat::fullPath), "/a/b/c.jpg");
    EXPECT_EQ(local.displayText(FileDisplayFormat::folderAndFilename), "b/c.jpg");
    EXPECT_EQ(cloud.displayText(FileDisplayFormat::folderAndFilename), "Dropbox/x.jpg");
    EXPECT_EQ(cloud.displayText(FileDisplayFormat::fullPath), "Dropbox/x.jpg");
    EXPECT_EQ(cloud.displayText(FileDisplayFormat::filenameOnly), "x.jpg");
    EXPECT_EQ(cloudWithoutMetadata.displayText(FileDisplayFormat::fullPath), "iCloud Photos/123.jpg");
}

TEST(MediaVocabularyTest, EnumTextsMatchExactlyAndCaseSensitively)
{
    // Some stored texts differ from the enumerator names: icloud is "icloud_photos", askEachTime
    // is "ask" and staticFrame is "static". The enumerator name itself is then not accepted.
    EXPECT_EQ(fromEnumText<CloudProviderType>("icloud_photos"), CloudProviderType::icloud);
    EXPECT_EQ(fromEnumText<CloudProviderType>("icloud"), std::nullopt);
    EXPECT_EQ(fromEnumText<VideoInclusionMode>("ask"), VideoInclusionMode::askEachTime);
    EXPECT_EQ(fromEnumText<VideoInclusionMode>("askEachTime"), std::nullopt);
    EXPECT_EQ(fromEnumText<VideoPreviewMode>("static"), VideoPreviewMode::staticFrame);
    EXPECT_EQ(fromEnumText<VideoPreviewMode>("Static"), std::nullopt);
    EXPECT_EQ(fromEnumText<MediaType>("livePhoto"), MediaType::livePhoto);
    EXPECT_EQ(fromEnumText<VideoTier>("Tier1"), std::nullopt);
    // The second code point, U+FE0F, asks for the emoji form of the cloud sign and is part of the
    // expected text.
    EXPECT_EQ(icon(CloudProviderType::icloud), "\u2601\uFE0F");

    std::set<std::string_view> icons;
    for (auto provider : allCases<CloudProviderType>())
        icons.insert(icon(provider));
    // Two providers with the same icon would collapse in the set and lower this count.
    EXPECT_EQ(icons.size(), 5u);
}

TEST(ImageMetadataCodingTest, RequiredAndOptionalMembers)
{
    const auto decode = [](const char* text) { return nlohmann::json::parse(text).get<ImageMetadata>(); };
    // Members that the type does not know are ignored. The date 0 is a real value, the reference
    // date itself, and must not be mistaken for a missing one.
    const auto decoded = decode(R"({"id":"1","name":"a.jpg","tags":["x"],"createdDate":0,"iso":100,
                                    "location":{"latitude":1.5,"longitude":-2},"unknown":true})");
    EXPECT_FALSE(decoded.size.has_value());
    EXPECT_EQ(decoded.iso, 100);
    EXPECT_EQ(decoded.tags, std::vector<std::string>{"x"});
    EXPECT_EQ(decoded.createdDate, coding::dateFromReferenceSeconds(0));
    EXPECT_EQ(decoded.location, (ImageMetadata::Location{1.5, -2}));

    // The tags are required, though the list may be empty. An optional member may be absent but
    // not malformed: a size given as text or a location without its longitude makes the whole
    // decoding fail.
    EXPECT_THROW(decode(R"({"id":"1","name":"a.jpg"})"), DecodingError);
    EXPECT_THROW(decode(R"({"id":"1","name":"a.jpg","tags":[],"size":"12"})"), DecodingError);
    EXPECT_THROW(decode(R"({"id":"1","name":"a.jpg","tags":[],"location":{"latitude":1}})"), DecodingError);

    ImageMetadata full = decoded;
    full.size = 42;
    full.fNumber = 2.8;
    const nlohmann::json encoded = full;
    EXPECT_EQ(encoded.get<ImageMetadata>(), full);
    // An empty optional is left out of the JSON entirely, not written as null.
    EXPECT_FALSE(encoded.contains("mimeType"));
    EXPECT_DOUBLE_EQ(encoded["createdDate"].get<double>(), 0.0);
}

TEST(CloudSourceCodingTest, RoundTripsAndRejectsMissingMembers)
{
    const CloudSource source{CloudProviderType::googlePhotos, "acc", "img", "http://t", std::nullopt};
    const nlohmann::json encoded = source;
    EXPECT_EQ(encoded["provider"], "google_photos");
    EXPECT_FALSE(encoded.contains("cachedThumbnailPath"));
    EXPECT_EQ(encoded.get<CloudSource>(), source);
    // The first text lacks imageId; the second is complete but names a provider that does not
    // exist. Both raise the same error.
    EXPECT_THROW(nlohmann::json::parse(R"({"provider":"dropbox","accountId":"a"})").get<CloudSource>(),
                 DecodingError);
    EXPECT_THROW(nlohmann::json::parse(R"({"provider":"box","accountId":"a","imageId":"i"})").get<CloudSource>(),
                 DecodingError);
}

TEST(StorageFolderTest, FoldersDifferingOnlyInPathAreUnequalButHashAlike)
{
    StorageFolder first{.id = "1", .provider = "dropbox", .path = "/a", .name = "A"};
    StorageFolder second = first;
    second.path = "/b";
    EXPECT_NE(first, second);
    // Equality looks at the path but the hash does not. Hashed containers allow this: equal
    // folders must hash alike, while unequal ones may collide and are then told apart by
    // comparison.
    EXPECT_EQ(StorageFolderHash{}(first), StorageFolderHash{}(second));
}

} // namespace
