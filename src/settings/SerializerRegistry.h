#pragma once
// The process-wide map from value types to their serializers and type names.
// The first use of an empty registry registers the basic serializers; the
// enumerations and std::string are added by the settings' start-up.
#include <memory>
#include <optional>
#include <typeindex>

#include "TypeSerializer.h"

namespace settings::details {

struct RegisteredSerializer {
    std::shared_ptr<const TypeSerializer> serializer;
    std::type_index type;
    CString name;
};

// Registers the basic serializers when the registry is empty.
void getSerializerRegistry();
void registerSerializer(std::shared_ptr<const TypeSerializer> serializer, std::type_index type, const CString& name);
std::optional<RegisteredSerializer> findSerializer(std::type_index type);
std::optional<RegisteredSerializer> findSerializer(const CString& name);

// "filter_mode", "backupmode", "version_control_type", "std_string",
// "BosMode", "backup_target_type", each unless its type has one already.
void registerEnumSerializers();
// Empties the registry; a later use registers only the basic serializers.
void clearSerializerRegistry();

}  // namespace settings::details
