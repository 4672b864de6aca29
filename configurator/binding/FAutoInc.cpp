/*
 * Keeps the fill dialog's three values within their ranges and runs the dialog. AskFillValues
 * makes the model and sets the count's maximum before the count, so the count is clamped against
 * that maximum. It then shows the model through the dialog service and passes the three values to
 * the fill operation only when the result is OK.
 */
#include "configurator/binding/FAutoInc.h"

#include <algorithm>
#include <limits>
#include <utility>

TfmAutoInc::TfmAutoInc()
{
    for (int i = 0; i < AutoIncEditCount; ++i) values_[i] = AutoIncEdits[i].Initial;
}

std::string TfmAutoInc::Caption() { return "Установить значения"; }

int64_t TfmAutoInc::Minimum(TAutoIncValue which) const
{
    return which == aiCount ? 0 : std::numeric_limits<int32_t>::min();
}

int64_t TfmAutoInc::Maximum(TAutoIncValue which) const
{
    return which == aiCount ? countMaximum_ : std::numeric_limits<int32_t>::max();
}

void TfmAutoInc::SetValue(TAutoIncValue which, int64_t value)
{
    values_[which] = std::clamp(value, Minimum(which), Maximum(which));
}

void TfmAutoInc::SetCountMaximum(int64_t maximum)
{
    // The maximum is first clamped to 0 through INT32_MAX, and the current count is then clamped
    // again. For example, a maximum of -5 becomes 0, and a count of 3 then drops to 0.
    countMaximum_ = std::clamp<int64_t>(maximum, 0, std::numeric_limits<int32_t>::max());
    SetValue(aiCount, values_[aiCount]);
}

bool AskFillValues(int64_t maxCount, const TFillOperation& fill, std::shared_ptr<const platform::FormView> view,
                   platform::HWND owner)
{
    TfmAutoInc form;
    form.SetCountMaximum(maxCount);
    form.SetValue(aiCount, maxCount);
    platform::FormRequest request;
    request.owner = owner;
    request.model = &form;
    request.view = std::move(view);
    if (platform::ShowForm(request) != platform::MsgResult::OK) return false;
    fill(form.First(), form.Count(), form.Increment());
    return true;
}
