/*
 * Collects key renamings as factories and turns them into mappers, so one builder can build more
 * than once and each result owns mappers of its own. A lookup walks those mappers backwards and
 * returns at the first match, whose result is not mapped again.
 */
#include "settings/key_mapper.h"

#include "foundation/tstrings.h"

namespace settings_impl {

namespace {

class KeyMapperFactory : public KeyMapperBuilder::IKeyMapperFactory {
  public:
    KeyMapperFactory(const std::string& from, const std::string& to, bool caseSensitive)
        : from_(from), to_(to), caseSensitive_(caseSensitive) {}
    std::unique_ptr<IKeyMapper> create() const override {
        return std::make_unique<SimpleKeyMapper>(from_, to_, caseSensitive_);
    }

  private:
    std::string from_;
    std::string to_;
    bool caseSensitive_;
};

}  // namespace

std::pair<std::string, bool> SimpleKeyMapper::map(const std::string& key) const {
    if (tstrings::equals(key, from_,
                         caseSensitive_ ? tstrings::CompareExact : tstrings::CompareIgnoreCase)) {
        // The flag marks the match, not a changed text: a key mapped to itself still ends the
        // search in KeyMapper::map.
        return {to_, true};
    }
    return {key, false};
}

std::string KeyMapper::map(const std::string& key) const {
    // Backwards, so a later mapping overrides an earlier one: after a to b, then a to c, the key a
    // becomes c.
    for (auto it = mappers_.rbegin(); it != mappers_.rend(); ++it) {
        std::pair<std::string, bool> result = (*it)->map(key);
        if (result.second) {
            return result.first;
        }
    }
    return key;
}

void KeyMapperBuilder::addMapping(const std::string& from, const std::string& to,
                                  bool caseSensitive) {
    factories_.push_back(std::make_unique<KeyMapperFactory>(from, to, caseSensitive));
}

std::unique_ptr<KeyMapper> KeyMapperBuilder::build() const {
    std::vector<std::unique_ptr<IKeyMapper>> mappers;
    for (const auto& factory : factories_) {
        mappers.push_back(factory->create());
    }
    return std::make_unique<KeyMapper>(std::move(mappers));
}

}  // namespace settings_impl
