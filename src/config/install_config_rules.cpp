/*
 * Turns the key table into the two objects that settings are loaded with, a validator and a key
 * mapper. The constructor obtains the library's function table, creates one builder for each
 * object, lets build fill and finish them, and then frees the builders. A failed step becomes an
 * exception, so a constructed instance holds both finished objects until its destructor frees
 * them.
 */
#include "config/install_config_rules.h"

#include "config/install_config_keys.h"
#include "foundation/tds_error.h"
#include "settings/settings_exception.h"

namespace {

void check(int code) {
    if (code != settings::kSuccess) TDS_THROW(settings::Exception(code));
}

}  // namespace

InstallConfigRules::InstallConfigRules() {
    check(getSettingsApi(&api_));
    settings_validator_builder* validators = api_.createValidatorBuilder();
    settings_key_mapper_builder* mappers = api_.createKeyMapperBuilder();
    try {
        build(validators, mappers);
    } catch (...) {
        // A constructor that throws does not get its destructor run, so whatever build had already
        // finished must be released here along with the builders. If the key mapper fails, for
        // instance, the validator already exists.
        api_.freeValidatorBuilder(validators);
        api_.freeKeyMapperBuilder(mappers);
        api_.freeValidator(validator_);
        api_.freeKeyMapper(keyMapper_);
        throw;
    }
    api_.freeValidatorBuilder(validators);
    api_.freeKeyMapperBuilder(mappers);
}

InstallConfigRules::~InstallConfigRules() {
    api_.freeKeyMapper(keyMapper_);
    api_.freeValidator(validator_);
}

void InstallConfigRules::build(settings_validator_builder* validators,
                               settings_key_mapper_builder* mappers) {
    if (validators == nullptr || mappers == nullptr) check(settings::kUnexpected);
    // On/off values are compared exactly: "enable" is refused.
    const settings_fixed_value onOff[] = {
        {"Enable", 1, 1}, {"Disable", 0, 1}, {"1", 1, 1}, {"0", 0, 1}};
    // Relies on the enumerators running from 0 to the count without gaps; keyOf throws on an index
    // that has no row.
    for (int i = 0; i < kBoolKeyCount; ++i) {
        const char* name = keyOf(static_cast<BoolKey>(i)).name;
        check(api_.addFixedValues(validators, name, onOff, 4));
        check(api_.addKeyMapping(mappers, name, name, 0));
    }
    for (int i = 0; i < kIntKeyCount; ++i) {
        const char* name = keyOf(static_cast<IntKey>(i)).name;
        check(api_.addIntKey(validators, name));
        check(api_.addKeyMapping(mappers, name, name, 0));
    }
    const settings_fixed_value levels[] = {{"1", 1, 1}, {"2", 2, 1}, {"3", 3, 1}, {"4", 4, 1},
                                           {"L", 1, 1}, {"M", 2, 1}, {"H", 3, 1}, {"VH", 4, 1}};
    // The loop above has already declared this key an integer. Letters and digits share numbers,
    // so "H" and "3" both stand for 3; the final 8 must follow the array's length.
    check(api_.addFixedValues(validators, keyOf(IntKey::WebTekoSecurityLevel).name, levels, 8));
    for (int i = 0; i < kStringKeyCount; ++i) {
        const char* name = keyOf(static_cast<StringKey>(i)).name;
        check(api_.addStringKey(validators, name));
        check(api_.addKeyMapping(mappers, name, name, 0));
    }
    // Repeats by hand the rows whose absoluteFileName flag is set in the key table. The flag is
    // not read here, so a new row of that sort must be added to this list too.
    for (StringKey key : {StringKey::InstallDir, StringKey::InstallCfg, StringKey::InstallDirPubTre,
                          StringKey::UsageTrackerCfg, StringKey::DeploymentRuleSet}) {
        check(api_.addDirnameKey(validators, keyOf(key).name, 0));
    }
    check(api_.setAllowUnknownKeys(validators, 0));
    check(api_.buildValidator(validators, &validator_));
    check(api_.buildKeyMapper(mappers, &keyMapper_));
}
