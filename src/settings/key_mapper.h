// Key mappers rename keys while a text is read; the installer maps every key it
// knows to itself without regard to case, which makes keys case-insensitive.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace settings_impl {

class IKeyMapper {
  public:
    virtual ~IKeyMapper() = default;
    // The key to use and whether this mapper matched.
    virtual std::pair<std::string, bool> map(const std::string& key) const = 0;
};

// Maps `from` to `to`, exactly or ignoring the case of A to Z.
class SimpleKeyMapper : public IKeyMapper {
  public:
    SimpleKeyMapper(const std::string& from, const std::string& to, bool caseSensitive)
        : from_(from), to_(to), caseSensitive_(caseSensitive) {}
    std::pair<std::string, bool> map(const std::string& key) const override;

  private:
    std::string from_;
    std::string to_;
    bool caseSensitive_;
};

// The mappers built from one KeyMapperBuilder, asked from the last added to the
// first; the first match wins, no match keeps the key.
class KeyMapper {
  public:
    explicit KeyMapper(std::vector<std::unique_ptr<IKeyMapper>> mappers)
        : mappers_(std::move(mappers)) {}
    std::string map(const std::string& key) const;

  private:
    std::vector<std::unique_ptr<IKeyMapper>> mappers_;
};

class KeyMapperBuilder {
  public:
    class IKeyMapperFactory {
      public:
        virtual ~IKeyMapperFactory() = default;
        virtual std::unique_ptr<IKeyMapper> create() const = 0;
    };

    void addMapping(const std::string& from, const std::string& to, bool caseSensitive);
    std::unique_ptr<KeyMapper> build() const;

  private:
    std::vector<std::unique_ptr<IKeyMapperFactory>> factories_;
};

}  // namespace settings_impl
