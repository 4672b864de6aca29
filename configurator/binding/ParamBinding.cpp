/*
 * Ties editor controls to the fields of a field list. A TParamBinding registers controls, resolves
 * each key to a field, and disables editors whose key is missing while remembering the enabled
 * state they should have. Load hooks each bound editor, moving the control's own change handler
 * into store_, and shows its field with Loading set. A later change then runs ControlChanged,
 * which validates, stores and reports the value and then calls the saved handler. Unbinding,
 * moving to another binding or destroying the binding gives that handler back.
 */
#include "configurator/binding/ParamBinding.h"

#include "platform/ErrorDisplay.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>

// A veto that refuses stores nothing and returns false. Limits are checked here only in
// BeforeStore mode, only for non-string fields, and only when the value is not text or is text
// that parses as a number.
bool StoreFieldValue(TField& field, const Variant& value, const TStoreVeto& veto, TLimitCheck limits)
{
    if (veto && !veto()) return false;
    if (limits == TLimitCheck::BeforeStore && field.FieldType != ftString &&
        (!value.IsString() || TryStrToFloat(value.Str()).has_value()))
        field.CheckLimits(value);
    field.SetValue(value);
    return true;
}

TBoundControl::~TBoundControl()
{
    if (owner_) owner_->Forget(*this);
}

// A copy runs, so a handler that assigns a new one to the control does not destroy itself in the
// middle of the call.
void TBoundControl::Changed()
{
    if (hooked_ && owner_) {
        owner_->Hooked(*this);
    } else if (onChange_) {
        const TControlHandler handler = onChange_; // it may replace itself
        handler(Sender());
    }
}

TParamBinding::TParamBinding(TErrorDisplay display) : display_(std::move(display)) {}

// The controls stay alive but are detached: each gets its saved handler back, and one disabled for
// lack of a field gets its wanted enabled state back.
TParamBinding::~TParamBinding()
{
    // Controls that outlive the frame keep their own handlers and store nothing.
    for (TBoundControl* c : controls_) {
        if (auto it = store_.find(c); it != store_.end()) c->onChange_ = std::move(it->second);
        if (c->refused_) {
            c->refused_ = false;
            c->SetEnabled(c->wanted_);
        }
        c->owner_ = nullptr;
        c->hooked_ = false;
        c->field_ = nullptr;
    }
}

void TParamBinding::ShowError(std::exception_ptr error) const noexcept
{
    // Exceptions from the display are swallowed and the error goes to platform::ShowException
    // instead, which keeps the method noexcept.
    if (display_) {
        try {
            display_(error);
            return;
        } catch (...) {
            // A display that fails gives way to the application's.
        }
    }
    platform::ShowException(error);
}

void TParamBinding::Register(TBoundControl& control)
{
    if (control.owner_ == this) return;
    if (control.owner_) {
        // Bound by another frame before: it leaves that frame with its own handler.
        TParamBinding* other = control.owner_;
        // The handler is taken out of the other binding's store before Forget erases that entry.
        if (auto it = other->store_.find(&control); it != other->store_.end()) {
            control.onChange_ = std::move(it->second);
        }
        control.hooked_ = false;
        other->Forget(control);
    }
    control.owner_ = this;
    controls_.push_back(&control);
}

void TParamBinding::Forget(TBoundControl& control)
{
    std::erase(controls_, &control);
    std::erase_if(missed_, [&](const TMissedKey& m) { return m.Control == &control; });
    store_.erase(&control);
    control.owner_ = nullptr;
}

void TParamBinding::BindControlTo(TBoundControl& control, std::string_view key, TFieldLst* list)
{
    Register(control);
    // A null list, an unknown key or a found item that is not a TField leaves the control unbound,
    // and the key is recorded in missed_.
    control.field_ = list ? dynamic_cast<TField*>(list->FindField(key)) : nullptr;
    if (!control.field_) missed_.push_back({&control, std::string(key)});
    ShowBinding(control);
}

void TParamBinding::ShowBinding(TBoundControl& control)
{
    // Example: an enabled editor bound to a missing key stores wanted_ = true and is disabled;
    // binding it later to a found field enables it again.
    const bool unbound = control.owner_ == this && !control.field_ && control.Edits();
    if (unbound && !control.refused_) {
        control.wanted_ = control.IsEnabled();
        control.refused_ = true;
        control.SetEnabled(false);
    } else if (!unbound && control.refused_) {
        control.refused_ = false;
        control.SetEnabled(control.wanted_);
    }
}

void TParamBinding::EnableControl(TBoundControl& control, bool enabled)
{
    // While the control is refused, only the wish is kept, and ShowBinding applies it when the
    // refusal is lifted.
    if (control.refused_)
        control.wanted_ = enabled;
    else if (control.IsEnabled() != enabled)
        control.SetEnabled(enabled);
}

void TParamBinding::BindControlsTo(const std::vector<TBoundControl*>& controls, TFieldLst* list,
                                   const std::vector<std::string>& keys)
{
    // This is checked before anything is bound, and controls beyond the keys are left alone: four
    // keys for three controls throw with 3 and bind nothing.
    if (controls.size() < keys.size()) {
        throw platform::EListError(platform::Format("Индекс списка вне границ (%d)", static_cast<int>(controls.size())));
    }
    for (size_t i = 0; i < keys.size(); ++i) BindControlTo(*controls[i], keys[i], list);
}

void TParamBinding::UnbindControl(TBoundControl& control)
{
    control.field_ = nullptr;
    ShowBinding(control);
    // A control that is not hooked still holds its own handler in onChange_. A hooked control with
    // no stored handler ends with none, because Hook cleared it.
    if (control.owner_ != this || !control.hooked_) return; // its own handler stays where it is
    control.hooked_ = false;
    if (auto it = store_.find(&control); it != store_.end()) {
        control.onChange_ = std::move(it->second);
        store_.erase(it);
    } else {
        control.onChange_ = nullptr;
    }
}

void TParamBinding::UnbindControls(const std::vector<TBoundControl*>& controls)
{
    for (TBoundControl* c : controls) UnbindControl(*c);
}

void TParamBinding::SetChangeHandler(TBoundControl& control, TControlHandler handler)
{
    // A hooked control's onChange_ must stay empty so that Changed routes to this binding, so the
    // new handler goes to store_; an empty handler removes the entry.
    if (control.owner_ == this && control.hooked_) {
        if (handler) {
            store_[&control] = std::move(handler);
        } else {
            store_.erase(&control);
        }
    } else {
        control.onChange_ = std::move(handler);
    }
}

void TParamBinding::Hook(TBoundControl& control)
{
    if (control.hooked_) return; // already runs this frame's cycle: nothing to save
    // An entry already in the store wins, and the control's current handler is then discarded.
    if (control.onChange_ && !store_.contains(&control)) store_[&control] = std::move(control.onChange_);
    control.onChange_ = nullptr;
    control.hooked_ = true;
}

void TParamBinding::Load(TFieldLst*)
{
    // By index: a control may go while others are set.
    for (size_t i = 0; i < controls_.size(); ++i) {
        TBoundControl& c = *controls_[i];
        if (!c.field_ || !c.Edits()) continue;
        Hook(c);
        // Loading makes ControlChanged ignore any change signals Show raises. The previous value
        // is restored, also on an exception, so nested loads keep working.
        const bool was = Loading;
        Loading = true;
        try {
            c.Show(*c.field_);
        } catch (...) {
            Loading = was;
            throw;
        }
        Loading = was;
    }
}

void TParamBinding::Hooked(TBoundControl& control)
{
    // Errors are shown here instead of being thrown back into the control's change signal.
    try {
        ControlChanged(control);
    } catch (...) {
        ShowError(std::current_exception());
    }
}

void TParamBinding::ControlChanged(TBoundControl& sender)
{
    // While loading, neither the field nor the saved handler is touched.
    if (Loading) return;
    if (TField* field = sender.Field(); field && sender.Edits()) {
        // A control that reads no value stores nothing, but its saved handler below still runs.
        if (const std::optional<Variant> value = sender.Read()) {
            const auto veto = [&] {
                bool accept = true;
                ValidateValue(sender, field, *value, nullptr, accept);
                return accept;
            };
            // InStore mode skips the early limit check, and OnFieldChanged fires only when the
            // value was actually stored.
            if (StoreFieldValue(*field, *value, veto, TLimitCheck::InStore) && OnFieldChanged)
                OnFieldChanged(sender.Sender(), field);
        }
    }
    if (auto it = store_.find(&sender); it != store_.end()) {
        const TControlHandler handler = it->second; // it may unbind the control
        handler(sender.Sender());
    }
}

void TParamBinding::ValidateValue(TBoundControl& sender, TField* field, const Variant& value, TFieldLst* row,
                                  bool& accept)
{
    if (!OnValidate) return;
    try {
        OnValidate(sender.Sender(), field, value, row, accept);
    } catch (...) {
        // A validator that throws counts as a rejection; one that is missing leaves accept as the
        // caller set it.
        accept = false;
    }
    if (!accept) {
        // A rejection puts the field's value back on the control without triggering another store.
        ShowValueQuiet(sender);
        if (OnRejected) OnRejected(sender.Sender(), field, value);
    }
}

void TParamBinding::RefreshAll()
{
    for (size_t i = 0; i < controls_.size(); ++i) {
        TBoundControl& c = *controls_[i];
        // Unlike Load, this does not set Loading, so any change a control reports while it is
        // shown goes through ControlChanged.
        if (c.field_ && c.Edits()) ShowValue(c);
    }
}

void TParamBinding::ShowValue(TBoundControl& control)
{
    if (control.field_ && control.Edits()) control.Show(*control.field_);
}

void TParamBinding::ShowValueQuiet(TBoundControl& control)
{
    const bool was = Loading;
    Loading = true;
    try {
        ShowValue(control);
    } catch (...) {
        Loading = was;
        throw;
    }
    Loading = was;
}

std::string ControlKey(std::string_view controlName)
{
    for (const char* prefix : {"cb", "ed", "ch", "rg", "se"}) {
        // Only the first matching two-letter prefix is removed: "edTSLink" gives "TSLink", "cbedX"
        // gives "edX", and "lbX" stays whole.
        if (controlName.starts_with(prefix)) return std::string(controlName.substr(2));
    }
    return std::string(controlName);
}

std::pair<double, double> FieldTypeRange(uint16_t fieldType)
{
    switch (fieldType) {
    case ftSmallint: return {INT16_MIN, INT16_MAX};
    case ftInteger: return {INT32_MIN, INT32_MAX};
    case ftSingle: return {-FLT_MAX, FLT_MAX};
    case ftShortInt: return {INT8_MIN, INT8_MAX};
    case ftByte: return {0, UINT8_MAX};
    case ftWord: return {0, UINT16_MAX};
    case ftLongWord: return {0, UINT32_MAX};
    case ftLongWord24: return {0, 0xFFFFFF};
    // Other types, strings included, get the equal bounds {0, 0}.
    default: return {0, 0};
    }
}

TAddressEntry IPv4Entry(std::string_view text)
{
    if (text.empty()) return TAddressEntry::Complete;
    int parts = 1;
    bool partial = false;
    size_t digits = 0;
    int value = 0;
    for (const char c : text) {
        if (c == '.') {
            if (++parts > 4) return TAddressEntry::Invalid;
            partial = partial || digits == 0;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (++digits > 3 || value > 255) return TAddressEntry::Invalid;
        } else {
            return TAddressEntry::Invalid;
        }
    }
    if (partial || digits == 0 || parts < 4) return TAddressEntry::Partial;
    return TAddressEntry::Complete;
}
