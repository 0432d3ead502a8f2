// The operation table through which the installer uses the settings library.
// Every operation that returns an int returns a result code (settings::ResultCode:
// 0 success, 200 unexpected failure, 300 a required pointer is null, 301 to 315
// as listed there) and never lets an exception out. "Out" arguments are written
// only on success. Handles are opaque and each is released by its own free call.
#pragma once

extern "C" {

struct settings_context;
struct settings_validator;
struct settings_validator_builder;
struct settings_key_mapper;
struct settings_key_mapper_builder;

// One accepted text of a key for addFixedValues: bit 0 of flags compares
// exactly (else ignoring case), bit 1 stores `text` instead of the text read.
struct settings_fixed_value {
    const char* text;
    int value;
    int flags;
};

typedef void (*settings_key_callback)(settings_context* context, int keyCount, int index,
                                      const char* key, void* userData);

struct settings_api {
    // A handle with an empty configuration; null when it cannot be made (no
    // memory, no common application data folder).
    settings_context* (*createContext)();
    void (*destroyContext)(settings_context* context);
    // Full UTF-8 path of the runtime configuration file; valid while the handle lives.
    int (*getRuntimeConfigPath)(settings_context* context, const char** path);
    // Reads a file (a text) and merges it into the handle's configuration, its
    // entries winning. 313 when a line was bad: with `stopOnError` the handle is
    // unchanged, without it the good lines are merged. Validator and mapper may be null.
    int (*loadFile)(settings_context* context, const char* fileName,
                    const settings_validator* validator, const settings_key_mapper* keyMapper,
                    int stopOnError, int allowKeysWithoutValue);
    int (*loadText)(settings_context* context, const char* text,
                    const settings_validator* validator, const settings_key_mapper* keyMapper,
                    int stopOnError, int allowKeysWithoutValue);
    // destination = destination merged with source, the source's entries winning.
    int (*mergeInto)(settings_context* destination, const settings_context* source);
    // 0-based line indexes of the bad lines of the last load; null and 0 when none.
    // Valid until the next load.
    int (*getErrorLines)(settings_context* context, const int** lines, int* count);
    int (*saveFile)(settings_context* context, const char* fileName);
    int (*isEmpty)(settings_context* context, int* empty);
    int (*equals)(settings_context* a, settings_context* b, int* equal);
    // Calls `callback` once per key, in key order, over a copy of the key list.
    int (*forEachKey)(settings_context* context, settings_key_callback callback, void* userData);
    // Texts are valid until the handle's configuration changes.
    int (*getString)(settings_context* context, const char* key, const char** value);
    // 1 for a key given without value.
    int (*getBool)(settings_context* context, const char* key, int* value);
    int (*getInt)(settings_context* context, const char* key, int* value);
    int (*getDouble)(settings_context* context, const char* key, double* value);
    int (*removeKey)(settings_context* context, const char* key);
    void (*freeValidator)(settings_validator* validator);
    settings_validator_builder* (*createValidatorBuilder)();
    void (*freeValidatorBuilder)(settings_validator_builder* builder);
    int (*buildValidator)(settings_validator_builder* builder, settings_validator** validator);
    int (*addStringKey)(settings_validator_builder* builder, const char* key);
    int (*addIntKey)(settings_validator_builder* builder, const char* key);
    int (*addBoolKey)(settings_validator_builder* builder, const char* key);
    int (*addDoubleKey)(settings_validator_builder* builder, const char* key);
    int (*setAllowUnknownKeys)(settings_validator_builder* builder, int allow);
    // Entries are added one by one; an entry without text stops there (300).
    int (*addFixedValues)(settings_validator_builder* builder, const char* key,
                          const settings_fixed_value* values, int count);
    int (*addDirnameKey)(settings_validator_builder* builder, const char* key, int skipCheck);
    void (*freeKeyMapper)(settings_key_mapper* keyMapper);
    settings_key_mapper_builder* (*createKeyMapperBuilder)();
    void (*freeKeyMapperBuilder)(settings_key_mapper_builder* builder);
    int (*buildKeyMapper)(settings_key_mapper_builder* builder, settings_key_mapper** keyMapper);
    int (*addKeyMapping)(settings_key_mapper_builder* builder, const char* from, const char* to,
                         int caseSensitive);
};

// Zero-fills `api`, then fills every slot; 300 when `api` is null.
int getSettingsApi(settings_api* api);

}  // extern "C"
