// Feeds arbitrary bytes to the settings reader, through the operation table and
// directly, with validators and a key mapper: the table answers with one of the
// codes of a text load and never throws; a configuration that was read writes
// back to a text that reads as the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/config_validator.h"
#include "settings/key_mapper.h"
#include "settings/parser.h"
#include "settings/serializer.h"
#include "settings/settings_api.h"
#include "settings/settings_exception.h"

namespace {

// The same seven names that build() registers with the validators. The mapper maps each one to
// itself.
const char* const kKeys[] = {"INSTALL_SILENT", "EULA",  "LEVEL", "INSTALLDIR",
                             "NAME",           "RATIO", "FLAG"};

// Built once, as a static of the fuzz target on the first non-crashing entry, and then shared by
// all later inputs, so no input may change it.
struct Rules {
    settings_api api;
    settings_validator* strict = nullptr;
    settings_validator* permissive = nullptr;
    settings_key_mapper* mapper = nullptr;

    // The table has to be filled first, because build() and the mapper calls go through it. A null
    // result aborts here, since further down a null validator or mapper is a legal choice that
    // means "run without one", and a failed setup would pass unnoticed.
    Rules() {
        getSettingsApi(&api);
        strict = build(false);
        permissive = build(true);
        settings_key_mapper_builder* b = api.createKeyMapperBuilder();
        for (const char* key : kKeys) api.addKeyMapping(b, key, key, 0);
        api.buildKeyMapper(b, &mapper);
        api.freeKeyMapperBuilder(b);
        if (!strict || !permissive || !mapper) std::abort();
    }

    // The two validators differ only in whether unknown keys are let through. The builder is freed
    // once the validator exists, and a failed build leaves v null for the constructor to catch.
    settings_validator* build(bool allowUnknown) {
        settings_validator_builder* b = api.createValidatorBuilder();
        const settings_fixed_value onOff[] = {
            {"Enable", 1, 1}, {"Disable", 0, 1}, {"1", 1, 1}, {"0", 0, 1}};
        api.addFixedValues(b, "INSTALL_SILENT", onOff, 4);
        const settings_fixed_value levels[] = {{"L", 1, 2}, {"m", 2, 0}, {"H", 3, 3}};
        api.addFixedValues(b, "EULA", onOff, 4);
        api.addIntKey(b, "LEVEL");
        // LEVEL now has an integer rule and a set of fixed words, so inputs can reach the handling
        // of a key with both.
        api.addFixedValues(b, "LEVEL", levels, 3);
        api.addStringKey(b, "NAME");
        api.addDirnameKey(b, "INSTALLDIR", 0);
        api.addDoubleKey(b, "RATIO");
        api.addBoolKey(b, "FLAG");
        api.setAllowUnknownKeys(b, allowUnknown ? 1 : 0);
        settings_validator* v = nullptr;
        api.buildValidator(b, &v);
        api.freeValidatorBuilder(b);
        return v;
    }
};

// Asks for each key as every type the table offers. The answers are ignored, because a value such
// as "abc" may rightly fail to read as a number; what counts is that no getter crashes.
struct ReadAll {
    settings_api* api;
    static void visit(settings_context* context, int count, int index, const char* key,
                      void* user) {
        ReadAll* self = static_cast<ReadAll*>(user);
        if (index < 0 || index >= count) std::abort();
        const char* text = nullptr;
        int i = 0;
        double d = 0;
        self->api->getString(context, key, &text);
        self->api->getInt(context, key, &i);
        self->api->getBool(context, key, &i);
        self->api->getDouble(context, key, &d);
    }
};

// Runs the parser without the table. The casts rely on the table's handles being these very
// classes, and a null handle stays null. Parsing goes on after an error, so the listener hears of
// later ones too.
std::unique_ptr<settings_impl::IConfig> read(const std::string& text, const settings_validator* v,
                                             const settings_key_mapper* m,
                                             settings_impl::IParserErrorListener* listener) {
    settings_impl::PlainTextFileConfigParser parser(settings_impl::makeStringBuffer(text));
    parser.setValidator(reinterpret_cast<const settings_impl::ConfigValidator*>(v));
    parser.setKeyMapper(reinterpret_cast<const settings_impl::KeyMapper*>(m));
    parser.setErrorListener(listener);
    parser.setStopOnError(false);
    parser.setAllowKeysWithoutValue(true);
    return parser.parse();
}

struct Counter : settings_impl::IParserErrorListener {
    int errors = 0;
    void onError(const settings_impl::IParserCursor&, const char*) override { ++errors; }
};

}  // namespace

// The first byte picks the setup and the rest is the text. For example 18 (16 + 2) gives the
// permissive validator, the mapper, no stop on errors, and keys without a value allowed. Bit 1
// drops the validator whatever bit 2 says.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rules rules;
    if (size == 0) return 0;
    const unsigned options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const settings_validator* validator =
        (options & 1) ? nullptr : ((options & 2) ? rules.permissive : rules.strict);
    const settings_key_mapper* mapper = (options & 4) ? nullptr : rules.mapper;
    const int stop = (options & 8) ? 1 : 0;
    const int allow = (options & 16) ? 1 : 0;

    // Through the table: a text load gives 0, 313 or 314 and nothing else.
    settings_context* context = rules.api.createContext();
    if (context == nullptr) std::abort();
    // c_str() makes the load end at the first zero byte, so the table may see only the front of
    // the input.
    const int code = rules.api.loadText(context, text.c_str(), validator, mapper, stop, allow);
    if (code != 0 && code != 313 && code != 314) std::abort();
    const int* lines = nullptr;
    int count = 0;
    if (rules.api.getErrorLines(context, &lines, &count) != 0) std::abort();
    // Error lines go with 313 alone: a load that gives 0 or 314 must leave the list empty.
    if ((code == 313) != (count > 0)) std::abort();
    for (int i = 0; i < count; ++i) {
        if (lines[i] < 0) std::abort();
    }
    ReadAll all{&rules.api};
    // The walk is made after a failed load as well, so the context must stay readable then.
    if (rules.api.forEachKey(context, &ReadAll::visit, &all) != 0) std::abort();
    int equal = 0;
    if (rules.api.equals(context, context, &equal) != 0 || equal != 1) std::abort();
    rules.api.destroyContext(context);

    // Directly, with every byte: what was read writes back to the same configuration.
    try {
        Counter first;
        const auto config = read(text, validator, mapper, &first);
        settings_impl::PlainTextEntrySerializer serializer;
        settings_impl::serializeConfig(*config, serializer, true);
        Counter second;
        const auto again = read(serializer.text(), validator, mapper, &second);
        // Errors in the first read are fine, as the input is arbitrary. The second read gets only
        // text the serializer wrote, so a single error there means it wrote something the parser
        // rejects.
        if (second.errors != 0 || !settings_impl::configsEqual(*config, *again)) std::abort();
    } catch (const settings::Exception& e) {
        // Text that is not UTF-8 is the one accepted refusal. Other codes abort, and an exception
        // of another type leaves the function and ends the run.
        if (e.code() != settings::kContentNotUtf8) std::abort();
    }
    return 0;
}
