#pragma once

// A two-way binding of a control to a property of a settings object: `get`
// reads the property at the moment of reading, `set` assigns it at once
// through the property's own setter (and so its sanitising). The binding
// adds nothing of its own: a setter that clamps makes the binding read back
// the clamped value.

#include <functional>

namespace vantrel {

template <typename Value>
struct SettingsBinding {
    std::function<Value()> get;
    std::function<void(Value)> set;
};

// binding(object, &Type::getter, &Type::setter). The object must outlive
// the binding (settings objects live as long as the settings window). What
// a setter returns is not the control's business: it shows what get reads.
template <typename Object, typename Value, typename Written>
SettingsBinding<Value> binding(Object& object, Value (Object::*read)() const, Written (Object::*write)(Value))
{
    return {[&object, read] { return (object.*read)(); },
            [&object, write](Value value) { (object.*write)(std::move(value)); }};
}

// switchBinding(object, key): one switch of an object that reads and
// writes its switches by key (isOn and setOn).
template <typename Object, typename Key>
SettingsBinding<bool> switchBinding(Object& object, Key key)
{
    return {[&object, key] { return object.isOn(key); }, [&object, key](bool on) { object.setOn(key, on); }};
}

} // namespace vantrel
