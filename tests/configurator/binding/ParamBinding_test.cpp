#include "configurator/binding/ParamBinding.h"
#include "platform/Exceptions.h"
#include "tests/support/DialogScript.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A record of two fields: "int" limited to 10..100 (50 after the reset) and an
// 8-character text.
class TRecord : public TFieldLst {
public:
    void Build() override
    {
        TLayout l(*this);
        l.Field("int", ftInteger, int32_t{50}, true, 10, 100);
        l.Text("txt", 8, "abc", true);
        l.Finish();
    }

protected:
    TRecord(TMemoryBlock* block, int32_t offset) : TFieldLst(block, offset) {}
};

// A control holding one value. Like every bound kind it raises its change whenever it
// is set; the user sets it through Type.
class FakeControl : public TBoundControl {
public:
    std::optional<Variant> value;

    void Show(const TField& field) override
    {
        value = field.GetValue();
        Changed();
    }
    std::optional<Variant> Read() const override { return value; }

    void Type(std::optional<Variant> v)
    {
        value = std::move(v);
        Changed();
    }
    std::string Shown() const { return value ? value->ToString() : "(none)"; }

    // Its own enabled state, as a widget has one.
    bool enabled = true;
    bool IsEnabled() const override { return enabled; }
    void SetEnabled(bool on) override { enabled = on; }
};

// A control of a kind the frame leaves alone.
class FakeOtherControl : public FakeControl {
public:
    bool Edits() const override { return false; }
};

class ParamBindingTest : public ::testing::Test {
public:
    ParamBindingTest()
        : block(0, 16), record(MakeList<TRecord>("rec", &block, 0)),
          binding([this](std::exception_ptr e) {
              try {
                  std::rethrow_exception(e);
              } catch (const std::exception& x) {
                  Note(std::string("error ") + x.what());
              }
          })
    {
        record->ResetDefaults();
        field = record->Find<TField>("int");
        field->OnChange = TNotifyEvent::Of<&ParamBindingTest::FieldStored>(this);
        binding.FieldList = record.get();
        binding.OnValidate = TFieldValidateEvent::Of<&ParamBindingTest::Validate>(this);
        binding.OnFieldChanged = TFieldChangedEvent::Of<&ParamBindingTest::FieldChanged>(this);
        binding.OnRejected = TValueRejectedEvent::Of<&ParamBindingTest::Rejected>(this);
    }

    void Note(std::string line) { journal.push_back(std::move(line)); }
    void FieldStored(TField* f) { Note("store " + f->GetValue().ToString()); }
    void Validate(const void*, TField*, const Variant& value, TFieldLst* row, bool& accept)
    {
        EXPECT_EQ(row, nullptr);
        Note("validate " + value.ToString());
        if (throwOn && value.Equals(*throwOn)) throw platform::Exception("no");
        if (vetoOn && value.Equals(*vetoOn)) accept = false;
    }
    void FieldChanged(const void*, TField* f) { Note("changed " + f->GetValue().ToString()); }
    void Rejected(const void*, TField*, const Variant& value) { Note("rejected " + value.ToString()); }
    TControlHandler Own(std::string name)
    {
        return [this, name](const void* sender) {
            EXPECT_EQ(sender, control.Sender());
            Note("own " + name);
        };
    }

    TMemoryBlock block;
    std::unique_ptr<TRecord> record;
    TParamBinding binding;
    TField* field = nullptr;
    FakeControl control;
    std::vector<std::string> journal;
    std::optional<Variant> vetoOn, throwOn;
};

using Strings = std::vector<std::string>;

} // namespace

// The cycle, one case per row: what the frame and the user do after the control was
// bound to "int" and given its own handler, what the frame reports, and where the
// value ends.
TEST_F(ParamBindingTest, Cycle)
{
    struct Row {
        const char* name;
        std::function<void(ParamBindingTest&)> act;
        Strings journal;
        int32_t field;   // the field afterwards
        std::string shown; // what the control shows afterwards
    };
    const Row rows[] = {
        {"a user change is stored, then the own handler runs",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.control.Type(int32_t{20});
         },
         {"validate 20", "store 20", "changed 20", "own A"}, 20, "20"},
        {"Load shows the value and stores nothing",
         [](auto& t) { t.binding.Load(t.record.get()); }, {}, 50, "50"},
        {"ShowValue stores the same value back",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.binding.ShowValue(t.control);
         },
         {"validate 50", "changed 50", "own A"}, 50, "50"},
        {"ShowValue while Loading stores nothing",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.binding.Loading = true;
             t.binding.ShowValue(t.control);
             t.control.Type(int32_t{20}); // nothing at all while loading
             t.binding.Loading = false;
         },
         {}, 50, "20"},
        {"ShowValueQuiet stores nothing",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.control.value = int32_t{77};
             t.binding.ShowValueQuiet(t.control);
             EXPECT_FALSE(t.binding.Loading);
         },
         {}, 50, "50"},
        {"a veto restores quietly, reports once and runs the own handler",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.vetoOn = int32_t{20};
             t.control.Type(int32_t{20});
         },
         {"validate 20", "rejected 20", "own A"}, 50, "50"},
        {"an exception in OnValidate vetoes without a message",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.throwOn = int32_t{20};
             t.control.Type(int32_t{20});
         },
         {"validate 20", "rejected 20", "own A"}, 50, "50"},
        {"an error of the store reaches the display, the own handler does not run",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.control.Type(int32_t{5});
         },
         {"validate 5", "error Меньше минимума"}, 50, "5"},
        {"Load twice: one cycle and one own handler per change",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.binding.Load(t.record.get());
             t.control.Type(int32_t{20});
         },
         {"validate 20", "store 20", "changed 20", "own A"}, 20, "20"},
        {"nothing chosen: nothing read or stored, the own handler runs",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.control.Type(std::nullopt);
         },
         {"own A"}, 50, "(none)"},
        {"before Load the own handler runs alone",
         [](auto& t) { t.control.Type(int32_t{20}); }, {"own A"}, 50, "20"},
        {"unbound: the own handler is back and nothing is stored",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.binding.UnbindControl(t.control);
             EXPECT_EQ(t.control.Field(), nullptr);
             t.control.Type(int32_t{20});
             t.binding.RefreshAll();
         },
         {"own A"}, 50, "20"},
        {"unbound without an own handler: changes do nothing",
         [](auto& t) {
             t.binding.SetChangeHandler(t.control, nullptr);
             t.binding.Load(t.record.get());
             t.binding.UnbindControl(t.control);
             t.control.Type(int32_t{20});
         },
         {}, 50, "20"},
        {"a handler given after Load replaces the stored one",
         [](auto& t) {
             t.binding.Load(t.record.get());
             t.binding.SetChangeHandler(t.control, t.Own("B"));
             t.control.Type(int32_t{20});
             t.binding.UnbindControl(t.control);
             t.control.Type(int32_t{30});
         },
         {"validate 20", "store 20", "changed 20", "own B", "own B"}, 20, "30"},
        {"an own handler that raises: its error reaches the display",
         [](auto& t) {
             t.binding.SetChangeHandler(t.control, [](const void*) { throw platform::Exception("свой"); });
             t.binding.Load(t.record.get());
             t.control.Type(int32_t{20});
         },
         {"validate 20", "store 20", "changed 20", "error свой"}, 20, "20"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        struct Case : ParamBindingTest {
            void TestBody() override {}
        } t;
        t.binding.BindControl(t.control, "int");
        t.binding.SetChangeHandler(t.control, t.Own("A"));
        row.act(t);
        EXPECT_EQ(t.journal, row.journal);
        EXPECT_EQ(t.field->GetValue().ToInt32(), row.field);
        EXPECT_EQ(t.control.Shown(), row.shown);
    }
}

// Controls the list lacks stay unbound and as designed; Load, RefreshAll and the
// registry go in binding order.
TEST_F(ParamBindingTest, RegistryAndKeys)
{
    FakeControl text, missing, list;
    missing.value = int32_t{-1};
    std::vector<const void*> shown;
    binding.BindControls({&text, &missing, &control}, {"TXT", "nope", "int"});
    binding.BindControl(list, ""); // no such field
    binding.BindControl(text, "txt"); // bound again: keeps its place
    EXPECT_EQ(binding.Controls(), (std::vector<TBoundControl*>{&text, &missing, &control, &list}));
    EXPECT_EQ(text.Field(), record->FindField("txt"));
    EXPECT_EQ(missing.Field(), nullptr);

    binding.Load(record.get());
    EXPECT_EQ(text.Shown(), "abc");
    EXPECT_EQ(missing.Shown(), "-1");
    EXPECT_EQ(list.Shown(), "(none)");
    missing.Type(int32_t{3});
    EXPECT_TRUE(journal.empty());

    // A text field has no equality test: the same text stored back is a store.
    binding.RefreshAll();
    EXPECT_EQ(journal, (Strings{"validate abc", "changed abc", "validate 50", "changed 50"}));

    // More keys than controls: nothing is bound.
    FakeControl extra;
    try {
        binding.BindControls({&extra}, {"int", "txt"});
        ADD_FAILURE() << "no error";
    } catch (const platform::EListError& e) {
        EXPECT_STREQ(e.what(), "Индекс списка вне границ (1)");
    }
    EXPECT_EQ(extra.Field(), nullptr);
}

// Controls and frames may go in either order.
TEST_F(ParamBindingTest, LifetimesOfControlsAndFrames)
{
    auto early = std::make_unique<FakeControl>();
    binding.BindControl(*early, "int");
    binding.BindControl(control, "txt");
    binding.Load(record.get());
    early.reset();
    EXPECT_EQ(binding.Controls(), std::vector<TBoundControl*>{&control});
    binding.RefreshAll();

    // A control that outlives its frame gets its own handler back.
    FakeControl outliving;
    int calls = 0;
    {
        TParamBinding frame;
        frame.FieldList = record.get();
        frame.BindControl(outliving, "int");
        frame.SetChangeHandler(outliving, [&calls](const void*) { ++calls; });
        frame.Load(record.get());
    }
    EXPECT_EQ(outliving.Field(), nullptr);
    outliving.Type(int32_t{20});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(field->GetValue().ToInt32(), 50);

}

// Without a display of its own a frame shows its errors in the application's error box.
TEST_F(ParamBindingTest, ApplicationErrorBoxByDefault)
{
    testsupport::DialogScript script;
    script->PushAnswer(platform::MsgResult::OK);
    TParamBinding frame;
    frame.FieldList = record.get();
    frame.BindControl(control, "int");
    frame.Load(record.get());
    control.Type(int32_t{500});
    const auto records = script->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].box.text, "Больше максимума");
    EXPECT_EQ(records[0].box.icon, platform::MsgIcon::Error);
    EXPECT_EQ(field->GetValue().ToInt32(), 50);
}

// A control the frame leaves unbound stores nothing, so it takes no input: the frame
// disables it, keeps it disabled whatever the page's rules say, and gives it the rules'
// state once it is bound. One step per row, each on the state the steps before left.
TEST_F(ParamBindingTest, UnboundControlsAreDisabled)
{
    FakeControl designedOff; // disabled by the page's design before its binding
    designedOff.enabled = false;
    FakeOtherControl other;
    struct Step {
        const char* name;
        std::function<void()> act;
        bool enabled; // the control's state afterwards
    };
    const Step steps[] = {
        {"a key the list lacks disables", [&] { binding.BindControl(control, "nope"); }, false},
        {"the loaded control stays disabled", [&] { binding.Load(record.get()); }, false},
        {"a rule does not enable it", [&] { binding.EnableControl(control, true); }, false},
        {"bound, it takes the rule's state", [&] { binding.BindControl(control, "int"); }, true},
        {"a rule disables a bound control", [&] { binding.EnableControl(control, false); }, false},
        {"and enables it", [&] { binding.EnableControl(control, true); }, true},
        {"unbinding disables", [&] { binding.UnbindControl(control); }, false},
        {"a rule meanwhile says disabled", [&] { binding.EnableControl(control, false); }, false},
        {"bound again it keeps the rule's state", [&] { binding.BindControl(control, "txt"); }, false},
        {"the rule enables it", [&] { binding.EnableControl(control, true); }, true},
        {"a list without the key: disabled", [&] { binding.BindControlTo(control, "int", nullptr); }, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(control.enabled, step.enabled) << step.name;
    }

    // A control disabled by design stays so once bound; one of another kind is left alone.
    binding.BindControl(designedOff, "nope");
    binding.BindControl(designedOff, "int");
    EXPECT_FALSE(designedOff.enabled);
    binding.BindControl(other, "nope");
    EXPECT_TRUE(other.enabled);

    // A control that outlives its frame gets the rules' state back.
    FakeControl outliving;
    {
        TParamBinding frame;
        frame.BindControlTo(outliving, "nope", record.get());
        EXPECT_FALSE(outliving.enabled);
    }
    EXPECT_TRUE(outliving.enabled);
}

// What an IPv4 address edit takes while the user types, and what it stores.
TEST(ParamBinding, IPv4Entries)
{
    const std::pair<const char*, TAddressEntry> cases[] = {
        {"192.168.10.5", TAddressEntry::Complete},
        {"0.0.0.0", TAddressEntry::Complete},
        {"255.255.255.255", TAddressEntry::Complete},
        {"", TAddressEntry::Complete},
        {"1", TAddressEntry::Partial},
        {"192.168.10", TAddressEntry::Partial},
        {"192.168.10.", TAddressEntry::Partial},
        {"192..10.5", TAddressEntry::Partial},
        {".", TAddressEntry::Partial},
        {"256", TAddressEntry::Invalid},
        {"192.168.10.5.", TAddressEntry::Invalid},
        {"1921", TAddressEntry::Invalid},
        {"0001", TAddressEntry::Invalid},
        {"192.168.10.5_", TAddressEntry::Invalid},
        {"192.168.10_.5__", TAddressEntry::Invalid},
        {" 1.2.3.4", TAddressEntry::Invalid},
        {"-1.2.3.4", TAddressEntry::Invalid},
    };
    for (const auto& [text, entry] : cases) EXPECT_EQ(IPv4Entry(text), entry) << '"' << text << '"';
}

TEST(ParamBinding, ControlKeys)
{
    const std::pair<const char*, const char*> cases[] = {
        {"cb061", "061"}, {"ed0104", "0104"}, {"ch012", "012"}, {"rg013", "013"},
        {"se0209", "0209"}, {"paPort", "paPort"}, {"c", "c"}, {"", ""},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(ControlKey(name), key) << name;
}

namespace {

// A record for the store cycle: "int" limited to 10..100 (50), a three-bit field "nib"
// (0..7, 2) and an 8-character text.
class TStoreRecord : public TFieldLst {
public:
    void Build() override
    {
        TLayout l(*this);
        l.Field("int", ftInteger, int32_t{50}, false, 10, 100);
        l.Bits(ftByte, {{"nib", 0, 3, 2, false}});
        l.Text("txt", 8, "abc", false);
        l.Finish();
    }

protected:
    TStoreRecord(TMemoryBlock* block, int32_t offset) : TFieldLst(block, offset) {}
};

} // namespace

// The one store cycle of controls (limits in the store) and grid cells (limits before
// it as well): the veto comes first, and where each check of the limits applies.
TEST(ParamBinding, StoreCycle)
{
    enum TVeto { Accept, Refuse, Raise };
    const auto in = TLimitCheck::InStore;
    const auto before = TLimitCheck::BeforeStore;
    struct Case {
        const char* name;
        const char* key;
        Variant value;
        TLimitCheck limits;
        TVeto veto = Accept;
        int32_t image = 0; // "int" holds this before the store when non-zero
        const char* error = "(no error)";
        const char* after = nullptr; // the field's value after; null: unchanged
    };
    const Case cases[] = {
        {"a value within the limits is stored", "int", int32_t{70}, in, Accept, 0, "(no error)", "70"},
        {"the same in a cell", "int", int32_t{70}, before, Accept, 0, "(no error)", "70"},
        {"below the minimum", "int", int32_t{5}, in, Accept, 0, "Меньше минимума"},
        {"below the minimum in a cell", "int", int32_t{5}, before, Accept, 0, "Меньше минимума"},
        {"above the maximum in a cell", "int", int32_t{101}, before, Accept, 0, "Больше максимума"},
        {"a refusal stores nothing and checks no limit", "int", int32_t{5}, before, Refuse},
        {"a veto that raises comes before the limits", "int", int32_t{5}, before, Raise, 0, "veto"},
        {"a control's equal value outside the limits stores nothing", "int", int32_t{200}, in, Accept, 200},
        {"a cell's is refused", "int", int32_t{200}, before, Accept, 200, "Больше максимума"},
        {"a control's bit field drops the bits beyond its width", "nib", int32_t{9}, in, Accept, 0, "(no error)", "1"},
        {"a cell's bit field refuses them", "nib", int32_t{9}, before, Accept, 0, "Больше максимума"},
        {"a cell's text that reads as a number is checked as one", "nib", std::string("12"), before, Accept, 0,
         "Больше максимума"},
        {"a text field has no limits", "txt", std::string("abcdefg"), before, Accept, 0, "(no error)", "abcdefg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryBlock block(0, 16);
        const auto record = MakeList<TStoreRecord>("rec", &block, 0);
        record->ResetDefaults();
        TField* field = record->Find<TField>(c.key);
        ASSERT_NE(field, nullptr);
        if (c.image) {
            field->MaxValue = 1000;
            field->SetValue(c.image);
            field->MaxValue = 100;
        }
        const std::string before = field->GetValue().ToString();
        bool stored = false;
        const auto veto = [&] {
            if (c.veto == Raise) throw platform::Exception("veto");
            return c.veto == Accept;
        };
        EXPECT_EQ(testsupport::ErrorOf([&] { stored = StoreFieldValue(*field, c.value, veto, c.limits); }), c.error);
        EXPECT_EQ(stored, c.veto == Accept && std::string(c.error) == "(no error)");
        EXPECT_EQ(field->GetValue().ToString(), c.after ? c.after : before);
    }
}

// A text that reads as no number is left to the store in a cell too: the same refusal
// as a control's.
TEST(ParamBinding, StoreCycleLeavesAWordToTheStore)
{
    TMemoryBlock block(0, 16);
    const auto record = MakeList<TStoreRecord>("rec", &block, 0);
    record->ResetDefaults();
    for (const char* key : {"int", "nib"}) {
        SCOPED_TRACE(key);
        TField& field = *record->Find<TField>(key);
        const Variant word(std::string("abc"));
        const std::string control =
            testsupport::ErrorOf([&] { StoreFieldValue(field, word, {}, TLimitCheck::InStore); });
        EXPECT_NE(control, "(no error)");
        EXPECT_EQ(testsupport::ErrorOf([&] { StoreFieldValue(field, word, {}, TLimitCheck::BeforeStore); }), control);
    }
}
