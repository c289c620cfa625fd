#include "Platform/KeyValueStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/StorageLocations.h"

#include <QByteArray>

#include <cmath>

namespace platform {

namespace {
constexpr const char* dataMember = "$data";
constexpr std::size_t maxDocumentBytes = 64u * 1024u * 1024u;

struct StandardStores {
    std::mutex mutex;
    std::string programName = "DisplayEngine";
    std::shared_ptr<KeyValueStore> standard;
    std::map<std::string, std::shared_ptr<KeyValueStore>> suites;
};

StandardStores& stores()
{
    static StandardStores value;
    return value;
}

std::filesystem::path storeFolder(const std::string& programName)
{
    return StorageLocations::current().base(StorageDirectory::configuration) / programName;
}

bool isSafeFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

std::optional<bool> KeyValueStore::boolValue(const std::string& key) const
{
    auto found = value(key);
    if (found && found->is_boolean())
        return found->get<bool>();
    return std::nullopt;
}

std::optional<double> KeyValueStore::doubleValue(const std::string& key) const
{
    auto found = value(key);
    if (found && found->is_number())
        return found->get<double>();
    return std::nullopt;
}

std::optional<std::int64_t> KeyValueStore::integerValue(const std::string& key) const
{
    auto found = value(key);
    if (!found || !found->is_number())
        return std::nullopt;
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    const double number = found->get<double>();
    if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<std::string> KeyValueStore::stringValue(const std::string& key) const
{
    auto found = value(key);
    if (found && found->is_string())
        return found->get<std::string>();
    return std::nullopt;
}

std::optional<std::string> KeyValueStore::dataValue(const std::string& key) const
{
    auto found = value(key);
    return found ? decodeData(*found) : std::nullopt;
}

void KeyValueStore::setData(const std::string& key, const std::string& bytes)
{
    setValue(key, encodeData(bytes));
}

nlohmann::json KeyValueStore::encodeData(const std::string& bytes)
{
    const QByteArray base64 = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    return nlohmann::json{{dataMember, base64.toStdString()}};
}

std::optional<std::string> KeyValueStore::decodeData(const nlohmann::json& value)
{
    if (!value.is_object() || value.size() != 1 || !value.contains(dataMember) ||
        !value[dataMember].is_string())
        return std::nullopt;
    const auto& text = value[dataMember].get_ref<const std::string&>();
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded.toStdString();
}

KeyValueStore& KeyValueStore::standard() { return *standardShared(); }

std::shared_ptr<KeyValueStore> KeyValueStore::standardShared()
{
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    if (!all.standard)
        all.standard = std::make_shared<JsonFileKeyValueStore>(storeFolder(all.programName) / "defaults.json");
    return all.standard;
}

void KeyValueStore::setStandard(std::shared_ptr<KeyValueStore> store)
{
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    all.standard = std::move(store);
    all.suites.clear();
}

std::shared_ptr<KeyValueStore> KeyValueStore::suite(const std::string& name)
{
    if (!isSafeFileName(name))
        return nullptr;
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    auto& slot = all.suites[name];
    if (!slot) {
        // A test that replaced the standard store gets in-memory suites too.
        if (all.standard && !dynamic_cast<JsonFileKeyValueStore*>(all.standard.get()))
            slot = std::make_shared<InMemoryKeyValueStore>();
        else
            slot = std::make_shared<JsonFileKeyValueStore>(storeFolder(all.programName) / (name + ".json"));
    }
    return slot;
}

void KeyValueStore::setProgramName(const std::string& name)
{
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    if (isSafeFileName(name) && name != all.programName) {
        all.programName = name;
        all.standard.reset();
        all.suites.clear();
    }
}

std::string KeyValueStore::programName()
{
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    return all.programName;
}

std::optional<nlohmann::json> InMemoryKeyValueStore::value(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

void InMemoryKeyValueStore::setValue(const std::string& key, nlohmann::json value)
{
    std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
    changed(m_values);
}

void InMemoryKeyValueStore::removeValue(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    if (m_values.erase(key) != 0)
        changed(m_values);
}

nlohmann::json InMemoryKeyValueStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

JsonFileKeyValueStore::JsonFileKeyValueStore(std::filesystem::path file) : m_file(std::move(file))
{
    std::string text;
    if (readFileBounded(m_file, maxDocumentBytes, text))
        return;
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_object())
        m_values = std::move(parsed);
    else
        Logger("defaults").error("Ignoring unreadable preferences file " + m_file.string());
}

void JsonFileKeyValueStore::changed(const nlohmann::json& values)
{
    // Invalid UTF-8 in a value must not make the whole document unwritable.
    const std::string text = values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto error = writeFileAtomically(m_file, text + "\n"))
        Logger("defaults").error("Could not save preferences to " + m_file.string() + ": " + error.message());
}

} // namespace platform
