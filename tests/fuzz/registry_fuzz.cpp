// The registry hive file on arbitrary bytes: every value read must survive a rewrite, and the rewritten text
// must read back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/RegistryHive.h"

using namespace ovalon;

// Reading what a hive wrote must reproduce it exactly, so `once` is a fixed point of FromText
// followed by ToText, and both hives must hold the same number of keys.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    THive hive = THive::FromText(text);
    const std::string once = hive.ToText();
    const THive again = THive::FromText(once);
    if (again.ToText() != once) std::abort();
    if (again.Keys().size() != hive.Keys().size()) std::abort();
    for (std::size_t k = 0; k < hive.Keys().size(); ++k) {
        const THiveKey& key = hive.Keys()[k];
        const THiveKey* read = again.FindKey(key.Path);
        if (!read || !again.KeyExists(key.Path)) std::abort();
        for (const THiveValue& value : key.Values) {
            // Values of type Other are only skipped; their names are not even required to come
            // back.
            if (value.Type == THiveValue::Other) continue;
            const THiveValue* other = read->FindValue(value.Name);
            if (!other || other->Type != value.Type) std::abort();
            // Text and number are compared only for the value that FindValue finds under its name,
            // so a name repeated in a key has its other entries left unchecked.
            if (key.FindValue(value.Name) == &value &&
                (other->Text != value.Text || other->Number != value.Number))
                std::abort();
        }
    }
    hive.AddKey("Software\\Fuzz").SetValue({THiveValue::String, "Name", std::string(text.substr(0, 64)), 0});
    const THive written = THive::FromText(hive.ToText());
    // Written as "Software\\Fuzz" and "Name" but looked up as "software\\fuzz" and "NAME", so both
    // lookups must ignore case; the first 64 input bytes must also come back unchanged.
    const THiveKey* key = written.FindKey("software\\fuzz");
    if (!key || !key->FindValue("NAME") || key->FindValue("NAME")->Text != text.substr(0, 64)) std::abort();
    return 0;
}
