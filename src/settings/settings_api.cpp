/*
 * Puts the settings library behind a table of plain C functions, which getSettingsApi fills. The
 * handles a caller gets are Context, validator, mapper and builder objects cast to incomplete
 * types. The int operations check their pointers first and run work that may throw inside
 * resultOf, which turns exceptions into result codes. A load parses into a separate configuration
 * and merges it into the one its Context holds. Validators and mappers come from builders, are
 * lent to a load and are freed by the caller.
 */
#include "settings/settings_api.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log_exception.h"
#include "foundation/tds_error.h"
#include "settings/config_file.h"
#include "settings/config_validator.h"
#include "settings/key_mapper.h"
#include "settings/parser.h"
#include "settings/settings_exception.h"

using namespace settings_impl;

namespace {

// The handle: a configuration that loads merge into, the runtime configuration
// file's path and the bad lines of the last load.
class Context : public IParserErrorListener {
  public:
    Context()
        : config_(makeEmptyConfig()), runtimeConfigPath_(settings_impl::runtimeConfigPath()) {}

    const IConfig& config() const { return *config_; }
    // Frees the old configuration, so the new one has to be complete before the call. It must not
    // be null, since config() dereferences it unchecked.
    void setConfig(std::unique_ptr<IConfig> config) { config_ = std::move(config); }
    const std::string& runtimeConfigPath() const { return runtimeConfigPath_; }
    const std::vector<int>& errorLines() const { return errorLines_; }

    void load(IConfigParser& parser, const settings_validator* validator,
              const settings_key_mapper* keyMapper, int stopOnError, int allowKeysWithoutValue) {
        parser.setErrorListener(this);
        parser.setValidator(reinterpret_cast<const ConfigValidator*>(validator));
        parser.setKeyMapper(reinterpret_cast<const KeyMapper*>(keyMapper));
        parser.setStopOnError(stopOnError != 0);
        parser.setAllowKeysWithoutValue(allowKeysWithoutValue != 0);
        // Cleared before parsing, because onError appends during parse() and the check below must
        // see this load's lines alone.
        errorLines_.clear();
        // With stop set, a bad line leaves config_ untouched, whether parse() throws or returns
        // null.
        const std::unique_ptr<IConfig> parsed = parser.parse();
        if (parsed) {
            // mergeConfigs returns a new object, which replaces config_ once it is complete, so a
            // throw while merging keeps the old one. Merging A=new, C=4 into A=old, Z=kept gives
            // A=new, C=4, Z=kept.
            config_ = mergeConfigs(*config_, *parsed);
        }
        // Reached with bad lines when the parser reads on after the throw in onError. The good
        // entries are merged by now, yet the caller still gets 313.
        if (!errorLines_.empty()) {
            TDS_THROW(settings::Exception(settings::kBadLines));
        }
    }

    // Every bad line of a load arrives here; throwing ends a load that stops
    // on errors at its first bad line.
    void onError(const IParserCursor& cursor, const char* text) override {
        const auto* position = dynamic_cast<const PlainTextFileConfigParser::Cursor*>(&cursor);
        errorLines_.push_back(position ? position->line : -1);
        std::fprintf(stderr, "Error reading config file: %s\n", text);
        TDS_THROW(settings::Exception(settings::kBadLines));
    }

  private:
    std::unique_ptr<IConfig> config_;
    // Kept as a member because getRuntimeConfigPath hands out a pointer to its characters.
    std::string runtimeConfigPath_;
    std::vector<int> errorLines_;
};

// Valid just for pointers made by createContext, which casts a Context* and not a pointer to its
// base, so the cast back gives the same object.
Context* contextOf(settings_context* handle) { return reinterpret_cast<Context*>(handle); }
const Context* contextOf(const settings_context* handle) {
    return reinterpret_cast<const Context*>(handle);
}
ConfigValidatorBuilder* builderOf(settings_validator_builder* b) {
    return reinterpret_cast<ConfigValidatorBuilder*>(b);
}
KeyMapperBuilder* builderOf(settings_key_mapper_builder* b) {
    return reinterpret_cast<KeyMapperBuilder*>(b);
}

// Runs `body` and turns what it throws into a result code: the library's own
// errors into theirs, anything else (logged) into kUnexpected.
template <class Body>
int resultOf(Body&& body) noexcept {
    // The inner catch takes the library's own exceptions before guarded sees them, so guarded does
    // not log them. For anything else guarded returns the fallback given as its second argument.
    return guarded(TDS_CATCH_SITE, static_cast<int>(settings::kUnexpected), [&]() -> int {
        try {
            body();
            return settings::kSuccess;
        } catch (const settings::Exception& e) {
            return e.code();
        }
    });
}

// The Context constructor can throw, for example when the path cannot be found, and guarded turns
// that into null.
settings_context* createContext() {
    return guarded(TDS_CATCH_SITE, static_cast<settings_context*>(nullptr),
                   [&] { return reinterpret_cast<settings_context*>(new Context()); });
}

void destroyContext(settings_context* context) { delete contextOf(context); }

int getRuntimeConfigPath(settings_context* context, const char** path) {
    if (!context || !path) return settings::kNullArgument;
    *path = contextOf(context)->runtimeConfigPath().c_str();
    return settings::kSuccess;
}

// The name is canonicalized before the parser is built, so a bad one ends with its own code, such
// as 311 for a device name, before the file is read or the handle changed.
int loadFile(settings_context* context, const char* fileName, const settings_validator* validator,
             const settings_key_mapper* keyMapper, int stopOnError, int allowKeysWithoutValue) {
    if (!context || !fileName) return settings::kNullArgument;
    return resultOf([&] {
        PlainTextFileConfigParser parser(FileName(fileName).canonicalize());
        contextOf(context)->load(parser, validator, keyMapper, stopOnError, allowKeysWithoutValue);
    });
}

int loadText(settings_context* context, const char* text, const settings_validator* validator,
             const settings_key_mapper* keyMapper, int stopOnError, int allowKeysWithoutValue) {
    if (!context || !text) return settings::kNullArgument;
    return resultOf([&] {
        PlainTextFileConfigParser parser(makeStringBuffer(text));
        contextOf(context)->load(parser, validator, keyMapper, stopOnError, allowKeysWithoutValue);
    });
}

int mergeInto(settings_context* destination, const settings_context* source) {
    if (!destination || !source) return settings::kNullArgument;
    return resultOf([&] {
        Context* to = contextOf(destination);
        // Both configurations are read before setConfig frees the destination's, which also lets a
        // handle be merged with itself.
        to->setConfig(mergeConfigs(to->config(), contextOf(source)->config()));
    });
}

int getErrorLines(settings_context* context, const int** lines, int* count) {
    if (!context || !lines || !count) return settings::kNullArgument;
    // data() of an empty vector may or may not be null, so an empty list is turned into null
    // explicitly. The pointer leads into the Context's own vector and is not the caller's to free.
    const std::vector<int>& list = contextOf(context)->errorLines();
    *lines = list.empty() ? nullptr : list.data();
    *count = static_cast<int>(list.size());
    return settings::kSuccess;
}

int saveFile(settings_context* context, const char* fileName) {
    if (!context || !fileName) return settings::kNullArgument;
    return resultOf(
        [&] { saveConfigText(contextOf(context)->config(), FileName(fileName).canonicalize()); });
}

int isEmpty(settings_context* context, int* empty) {
    if (!context || !empty) return settings::kNullArgument;
    return resultOf([&] { *empty = contextOf(context)->config().keys().empty() ? 1 : 0; });
}

int equals(settings_context* a, settings_context* b, int* equal) {
    if (!a || !b || !equal) return settings::kNullArgument;
    return resultOf([&] {
        *equal = (a == b || configsEqual(contextOf(a)->config(), contextOf(b)->config())) ? 1 : 0;
    });
}

int forEachKey(settings_context* context, settings_key_callback callback, void* userData) {
    if (!context || !callback) return settings::kNullArgument;
    return resultOf([&] {
        // keys() gives bare pointers, and the callback may replace the configuration through the
        // handle, for example with removeKey. The copies keep the texts alive, and count and index
        // go on describing the list as it was at the start: keys A and B give 2, 0, A and then 2,
        // 1, B.
        const std::vector<const char*> keys = contextOf(context)->config().keys();
        const std::vector<std::string> copies(keys.begin(), keys.end());
        const int count = static_cast<int>(copies.size());
        for (int i = 0; i < count; ++i) {
            callback(context, count, i, copies[static_cast<size_t>(i)].c_str(), userData);
        }
    });
}

// When the key is missing or has no value, getString throws before the assignment, so *value keeps
// what it had. The other typed getters work the same way.
int getString(settings_context* context, const char* key, const char** value) {
    if (!context || !key || !value) return settings::kNullArgument;
    return resultOf([&] { *value = contextOf(context)->config().getString(key); });
}

int getBool(settings_context* context, const char* key, int* value) {
    if (!context || !key || !value) return settings::kNullArgument;
    return resultOf([&] {
        // A missing key must end in 303 rather than count as on, which relies on hasValue not
        // returning false for it.
        const IConfig& config = contextOf(context)->config();
        // A key given without value is a switch that is on.
        *value = (!config.hasValue(key) || config.getBool(key)) ? 1 : 0;
    });
}

int getInt(settings_context* context, const char* key, int* value) {
    if (!context || !key || !value) return settings::kNullArgument;
    return resultOf([&] { *value = contextOf(context)->config().getInt(key); });
}

int getDouble(settings_context* context, const char* key, double* value) {
    if (!context || !key || !value) return settings::kNullArgument;
    return resultOf([&] { *value = contextOf(context)->config().getDouble(key); });
}

int removeKey(settings_context* context, const char* key) {
    if (!context || !key) return settings::kNullArgument;
    return resultOf([&] {
        Context* c = contextOf(context);
        // removeKeys returns a new configuration without the key. For a missing key it throws, and
        // the old one stays.
        c->setConfig(removeKeys(c->config(), {key}));
    });
}

void freeValidator(settings_validator* validator) {
    delete reinterpret_cast<ConfigValidator*>(validator);
}

settings_validator_builder* createValidatorBuilder() {
    try {
        return reinterpret_cast<settings_validator_builder*>(new ConfigValidatorBuilder());
    } catch (...) {
        return nullptr;
    }
}

void freeValidatorBuilder(settings_validator_builder* builder) { delete builderOf(builder); }

int buildValidator(settings_validator_builder* builder, settings_validator** validator) {
    if (!builder || !validator) return settings::kNullArgument;
    // release() passes the object to the caller, who frees it with freeValidator. If build()
    // throws, *validator is not written.
    return resultOf([&] {
        *validator = reinterpret_cast<settings_validator*>(builderOf(builder)->build().release());
    });
}

int addTypedKey(settings_validator_builder* builder, const char* key, ValueType type) {
    if (!builder || !key) return settings::kNullArgument;
    return resultOf([&] { builderOf(builder)->addType(key, type); });
}

int addStringKey(settings_validator_builder* b, const char* key) {
    return addTypedKey(b, key, String);
}
int addIntKey(settings_validator_builder* b, const char* key) { return addTypedKey(b, key, Int); }
int addBoolKey(settings_validator_builder* b, const char* key) { return addTypedKey(b, key, Bool); }
int addDoubleKey(settings_validator_builder* b, const char* key) {
    return addTypedKey(b, key, Double);
}

int setAllowUnknownKeys(settings_validator_builder* builder, int allow) {
    if (!builder) return settings::kNullArgument;
    builderOf(builder)->setAllowUnknownKeys(allow != 0);
    return settings::kSuccess;
}

int addFixedValues(settings_validator_builder* builder, const char* key,
                   const settings_fixed_value* values, int count) {
    if (!builder || !key || (!values && count > 0)) return settings::kNullArgument;
    return resultOf([&] {
        // The key is still passed on, with an empty list, and the loop below then does nothing.
        if (count <= 0) {
            builderOf(builder)->addFixedValues(key, {});
        }
        // Each entry is added by its own call, so those before a null text stay in the builder:
        // with A and then null the result is 300, and A remains an accepted text.
        for (int i = 0; i < count; ++i) {
            if (values[i].text == nullptr) {
                TDS_THROW(settings::Exception(settings::kNullArgument));
            }
            builderOf(builder)->addFixedValues(
                key, {{values[i].text, values[i].value, values[i].flags}});
        }
    });
}

int addDirnameKey(settings_validator_builder* builder, const char* key, int skipCheck) {
    if (!builder || !key) return settings::kNullArgument;
    return resultOf([&] { builderOf(builder)->addDirname(key, skipCheck != 0); });
}

void freeKeyMapper(settings_key_mapper* keyMapper) {
    delete reinterpret_cast<KeyMapper*>(keyMapper);
}

settings_key_mapper_builder* createKeyMapperBuilder() {
    try {
        return reinterpret_cast<settings_key_mapper_builder*>(new KeyMapperBuilder());
    } catch (...) {
        return nullptr;
    }
}

void freeKeyMapperBuilder(settings_key_mapper_builder* builder) { delete builderOf(builder); }

int buildKeyMapper(settings_key_mapper_builder* builder, settings_key_mapper** keyMapper) {
    if (!builder || !keyMapper) return settings::kNullArgument;
    return resultOf([&] {
        *keyMapper = reinterpret_cast<settings_key_mapper*>(builderOf(builder)->build().release());
    });
}

// With caseSensitive 0 the text of from matches in any case, so install_silent can map to
// INSTALL_SILENT.
int addKeyMapping(settings_key_mapper_builder* builder, const char* from, const char* to,
                  int caseSensitive) {
    if (!builder || !from || !to) return settings::kNullArgument;
    return resultOf([&] { builderOf(builder)->addMapping(from, to, caseSensitive != 0); });
}

}  // namespace

extern "C" int getSettingsApi(settings_api* api) {
    if (api == nullptr) return settings::kNullArgument;
    // Clears first, so a slot left out of the list below is null instead of whatever the caller's
    // memory held.
    std::memset(api, 0, sizeof *api);
    // A new operation needs its field in settings_api and an assignment here. The compiler checks
    // each function's signature against its slot.
    api->createContext = &createContext;
    api->destroyContext = &destroyContext;
    api->getRuntimeConfigPath = &getRuntimeConfigPath;
    api->loadFile = &loadFile;
    api->loadText = &loadText;
    api->mergeInto = &mergeInto;
    api->getErrorLines = &getErrorLines;
    api->saveFile = &saveFile;
    api->isEmpty = &isEmpty;
    api->equals = &equals;
    api->forEachKey = &forEachKey;
    api->getString = &getString;
    api->getBool = &getBool;
    api->getInt = &getInt;
    api->getDouble = &getDouble;
    api->removeKey = &removeKey;
    api->freeValidator = &freeValidator;
    api->createValidatorBuilder = &createValidatorBuilder;
    api->freeValidatorBuilder = &freeValidatorBuilder;
    api->buildValidator = &buildValidator;
    api->addStringKey = &addStringKey;
    api->addIntKey = &addIntKey;
    api->addBoolKey = &addBoolKey;
    api->addDoubleKey = &addDoubleKey;
    api->setAllowUnknownKeys = &setAllowUnknownKeys;
    api->addFixedValues = &addFixedValues;
    api->addDirnameKey = &addDirnameKey;
    api->freeKeyMapper = &freeKeyMapper;
    api->createKeyMapperBuilder = &createKeyMapperBuilder;
    api->freeKeyMapperBuilder = &freeKeyMapperBuilder;
    api->buildKeyMapper = &buildKeyMapper;
    api->addKeyMapping = &addKeyMapping;
    return settings::kSuccess;
}
