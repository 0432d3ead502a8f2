/*
 * Keeps a configuration as a sorted map behind IConfig and derives or compares configurations. A
 * look-up by key goes through value(), which answers 303 for an unknown key; readings that need a
 * value go through required(), which adds 301 for a key without one. Merging and removing copy the
 * entries into a fresh map and wrap it with makeConfig, so the sources stay as they were.
 * Comparison uses only the IConfig interface.
 */
#include "settings/config.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/tds_error.h"
#include "settings/settings_exception.h"

namespace settings_impl {

namespace {

class Config : public IConfig {
  public:
    explicit Config(ConfigEntries entries) : entries_(std::move(entries)) {}

    ValueType type(const char* key) const override { return required(key).type(); }

    bool hasValue(const char* key) const override { return value(key) != nullptr; }

    const char* getString(const char* key) const override { return required(key).text().c_str(); }

    // Raw text is parsed anew on each call and the entry stays Raw. A String "12" ends in 301
    // although its text would parse.
    int getInt(const char* key) const override {
        const ConfigValue& v = required(key);
        if (v.type() == Int) return v.intValue();
        if (v.type() == Raw) return parseIntText(v.text());
        TDS_THROW(ExceptionCode<301>());
    }

    double getDouble(const char* key) const override {
        const ConfigValue& v = required(key);
        if (v.type() == Double) return v.doubleValue();
        if (v.type() == Raw) return parseDoubleText(v.text());
        TDS_THROW(ExceptionCode<301>());
    }

    bool getBool(const char* key) const override {
        const ConfigValue& v = required(key);
        if (v.type() == Bool) return v.boolValue();
        if (v.type() == Raw) return parseBoolText(v.text());
        TDS_THROW(ExceptionCode<301>());
    }

    std::string getText(const char* key) const override { return required(key).text(); }

    // The pointers lead into the map's own key strings, so they dangle once this configuration is
    // destroyed.
    std::vector<const char*> keys() const override {
        std::vector<const char*> list;
        list.reserve(entries_.size());
        for (const auto& entry : entries_) {
            list.push_back(entry.first.c_str());
        }
        return list;
    }

    // The look-up builds a std::string from `key`, so `key` must not be null. A null result is a
    // regular answer: the key exists without value.
    const ConfigValue* value(const char* key) const override {
        const auto it = entries_.find(key);
        if (it == entries_.end()) {
            TDS_THROW(ExceptionCode<303>());
        }
        return it->second.get();
    }

  private:
    const ConfigValue& required(const char* key) const {
        const ConfigValue* v = value(key);
        if (v == nullptr) {
            TDS_THROW(ExceptionCode<301>());
        }
        return *v;
    }

    // Being const, the map never moves or drops a string or value that getString(), keys() or
    // value() handed out.
    const ConfigEntries entries_;
};

// Values are cloned because each map owns its own. A key without value also overwrites: with B=2
// in `to` and a bare B in `from`, B ends up without value.
void copyEntries(const IConfig& from, ConfigEntries& to) {
    for (const char* key : from.keys()) {
        const ConfigValue* v = from.value(key);
        to[key] = v ? std::make_unique<ConfigValue>(*v) : nullptr;
    }
}

bool valuesEqual(const ConfigValue& a, const ConfigValue& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Raw:
        case String:
            return std::strcmp(a.text().c_str(), b.text().c_str()) == 0;
        case Int:
            return a.intValue() == b.intValue();
        case Bool:
            return a.boolValue() == b.boolValue();
        case Double:
            return a.doubleValue() == b.doubleValue();
    }
    TDS_THROW(std::runtime_error("unexpected"));
}

// Sorts by content, not by pointer, and does not rely on another IConfig returning its keys in
// order.
std::vector<const char*> sortedKeys(const IConfig& config) {
    std::vector<const char*> list = config.keys();
    std::sort(list.begin(), list.end(),
              [](const char* x, const char* y) { return std::strcmp(x, y) < 0; });
    return list;
}

}  // namespace

std::unique_ptr<IConfig> makeConfig(ConfigEntries entries) {
    return std::make_unique<Config>(std::move(entries));
}

std::unique_ptr<IConfig> makeEmptyConfig() { return makeConfig(ConfigEntries()); }

std::unique_ptr<IConfig> mergeConfigs(const IConfig& a, const IConfig& b) {
    ConfigEntries entries;
    copyEntries(a, entries);
    copyEntries(b, entries);
    return makeConfig(std::move(entries));
}

std::unique_ptr<IConfig> removeKeys(const IConfig& config, const std::vector<std::string>& keys) {
    ConfigEntries entries;
    copyEntries(config, entries);
    // All keys are checked before the first erase. A key listed twice passes, since the second
    // erase finds nothing to do; checking and erasing in one loop would throw 303 there.
    for (const std::string& key : keys) {
        if (entries.find(key) == entries.end()) {
            TDS_THROW(ExceptionCode<303>());
        }
    }
    for (const std::string& key : keys) {
        entries.erase(key);
    }
    return makeConfig(std::move(entries));
}

bool configsEqual(const IConfig& a, const IConfig& b) {
    // Besides saving work, this makes a configuration holding a NaN equal to itself.
    if (&a == &b) return true;
    const std::vector<const char*> keysA = sortedKeys(a);
    const std::vector<const char*> keysB = sortedKeys(b);
    if (keysA.size() != keysB.size()) return false;
    for (size_t i = 0; i < keysA.size(); ++i) {
        if (std::strcmp(keysA[i], keysB[i]) != 0) return false;
    }
    // The key lists are known to match here, so neither value() call meets an unknown key.
    for (const char* key : keysA) {
        const ConfigValue* va = a.value(key);
        const ConfigValue* vb = b.value(key);
        if (va == nullptr && vb == nullptr) continue;
        if (va == nullptr || vb == nullptr) return false;
        if (!valuesEqual(*va, *vb)) return false;
    }
    return true;
}

}  // namespace settings_impl
