// What a page offers for the registry: Save writes its controls, Load fills them. The context is
// for pages that save into more than one place; the Settings page ignores it.
#pragma once

namespace peekora::conf {

class IRegSerializable {
public:
    virtual void Save(void* context) = 0;
    virtual void Load(void* context) = 0;

protected:
    ~IRegSerializable() = default;
};

}  // namespace peekora::conf
