/*
 * Drives TCfgController through scripted dialogs, a recording tree view and a temporary directory,
 * and checks what each file command leaves behind: the caption, whether Save is enabled, the
 * remembered last file, the dialogs' file names and initial directories, the log and the files on
 * disk. Each fixture test builds a controller over the RecordingView and routes its caption
 * changes into a list. Most tests call RestoreFiles and then Startup before any file command,
 * because Startup creates or opens the first document. DialogScript answers file and message
 * dialogs in the order they were pushed, and its records let a test inspect the last request. A
 * last test checks the sorted model list on its own.
 */
#include "configurator/core/CfgController.h"
#include "model/uZumo7_utils.h"
#include "model/Mirvak_const.h"
#include "model/uZumo2.h"
#include "platform/Exceptions.h"
#include "tests/support/DialogScript.h"
#include "tests/support/PromptAndLog.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using platform::DialogKind;
using platform::MsgResult;
using testsupport::LogLine;
using testsupport::TempDir;

namespace {

// Records what the file commands ask of the tree.
struct RecordingView : ICfgDocumentView {
    // Names of the view methods the controller called, in call order, so a test can compare the
    // exact sequence, e.g. attach, clear, refresh, menu after a model change.
    std::vector<std::string> calls;
    // The document last handed to AttachDocument; ReleaseDocument resets it to null.
    TDocument* attached = nullptr;
    void ReleaseDocument() override
    {
        calls.push_back("release");
        attached = nullptr;
    }
    void AttachDocument(TDocument* d) override
    {
        calls.push_back("attach");
        attached = d;
    }
    void RefreshTree() override { calls.push_back("refresh"); }
    void BuildAddDeviceMenu() override { calls.push_back("menu"); }
    void FocusFirstNode() override { calls.push_back("focus"); }
    void ClearTree() override { calls.push_back("clear"); }
};

// Writes a document with default values to file. A non-empty schemeId replaces the document's own
// scheme text, so that opening the file later is refused; an empty one keeps the document's own.
void SaveDocument(const std::filesystem::path& file, const std::string& schemeId = {})
{
    auto doc = MakeZumo2Doc();
    doc->ResetDefaults();
    if (!schemeId.empty()) doc->SchemeIdField()->SetValue(Variant(schemeId));
    doc->SaveToFile(file);
}

// Member order matters: view is declared before ctl, which takes it by reference in its
// initializer, so the view is built first and destroyed last.
struct CfgControllerTest : ::testing::Test {
    TempDir dir;
    testsupport::DialogScript dialogs;
    testsupport::ScopedLogRecorder log;
    RecordingView view;
    TCfgController ctl{view};
    // Every caption the controller reports through OnCaptionChanged, in order; clearing it lets a
    // test see only the changes made by one command.
    std::vector<std::string> captions;

    void SetUp() override
    {
        ctl.OnCaptionChanged = [this](const std::string& c) { captions.push_back(c); };
    }

    // True when some recorded line matches both the text and the kind exactly; a line with the
    // right text but another kind does not count.
    bool Logged(const std::string& text, int kind) const
    {
        for (const LogLine& line : log.Lines())
            if (line.text == text && line.kind == kind) return true;
        return false;
    }
};

TEST_F(CfgControllerTest, StartupOpensAnExistingLastFileOnce)
{
    const auto file = (dir / "a.hex").string();
    SaveDocument(file);

    struct Case {
        std::string last;
        bool pending;
    };
    // RestoreFiles marks a file pending only when the remembered path exists: the saved a.hex sets
    // PendingFile, while gone.hex and the empty string do not. Both dialogs' initial directories
    // take the given directory in all three cases.
    const Case cases[] = {{file, true}, {(dir / "gone.hex").string(), false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        log.Clear();
        ctl.RestoreFiles(dir.path().string(), c.last);
        EXPECT_EQ(ctl.PendingFile, c.pending);
        EXPECT_EQ(ctl.OpenDialog.InitialDir, dir.path().string());
        EXPECT_EQ(ctl.SaveDialog.InitialDir, dir.path().string());

        // Startup creates a new default document first, so its creation line is logged in every
        // case, and then opens the pending file only if there is one; only the first case's
        // caption carries the file name.
        ctl.Startup();
        ASSERT_NE(ctl.Document(), nullptr);
        EXPECT_TRUE(Logged("Создание новых настроек устройства - Zumo2", 0));
        EXPECT_EQ(Logged("Открытие файла параметров - " + file, 0), c.pending);
        EXPECT_EQ(ctl.Caption(), c.pending ? "Mirvak - " + file : "Mirvak");
        // Opened once: nothing pending, Save disabled, nothing remembered.
        EXPECT_FALSE(ctl.PendingFile);
        EXPECT_FALSE(ctl.CanSave());
        EXPECT_EQ(ctl.LastParamFile(), "");
    }
}

TEST_F(CfgControllerTest, NoBoardQuestionBeforeThePendingFileIsOpened)
{
    const auto file = (dir / "a.hex").string();
    SaveDocument(file);
    std::vector<std::string> order;
    // Records each board question in order, so the test can show when, or whether, one was asked.
    ctl.ChooseBoard = [&](TDocument&) -> std::optional<int> {
        order.push_back("board");
        return 0; // cancelled: the default board
    };

    ctl.RestoreFiles(dir.path().string(), file);
    ctl.Startup();
    // The new document that Startup creates and at once replaces with the pending file must not
    // have asked for a board, so the recorded order stays empty.
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(ctl.Caption(), "Mirvak - " + file);

    // Without a pending file a new document asks for its board and gets the default
    // when the dialog is cancelled.
    struct BoardDoc : TDocument {
        // Stays -1 until SetBoardSignature is called, so any other value shows that the controller
        // set a board.
        int signature = -1;
        std::vector<std::string> GetPortNames() const override { return {}; }
        void SaveToFile(const std::filesystem::path&) override {}
        void SetBoardSignature(int32_t s) override { signature = s; }
        void Build() override {}
    };
    // A second controller over the same view, with a factory that ignores the model code and
    // returns a BoardDoc, so the signature it receives can be read back.
    TCfgController other(view, [](int) -> std::unique_ptr<TDocument> { return MakeDocument<BoardDoc>(); });
    other.ChooseBoard = ctl.ChooseBoard;
    view.calls.clear();
    // ChangeModel(3) builds a new document, asks once for a board and, given 0, stores
    // DefaultBoardSignature(). Because view.calls was just cleared, the view shows only this
    // command's attach, clear, refresh and menu, and the creation line names model 3's document.
    other.ChangeModel(3);
    EXPECT_EQ(order, std::vector<std::string>{"board"});
    EXPECT_EQ(static_cast<BoardDoc*>(other.Document())->signature, DefaultBoardSignature());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"attach", "clear", "refresh", "menu"}));
    EXPECT_TRUE(Logged("Создание новых настроек устройства - Zumo7", 0));
}

TEST_F(CfgControllerTest, OpenValidAndBrokenFiles)
{
    const auto good = (dir / "good.hex").string();
    const auto other = (dir / "other.hex").string(); // another scheme: loaded, then refused
    SaveDocument(good);
    SaveDocument(other, "Scheme ID:7.0.0.0");
    ctl.RestoreFiles(dir.path().string(), "");
    ctl.Startup();

    // A good file makes Save write back to it: the caption, LastParamFile and the save dialog's
    // file name all take the opened path.
    dialogs->PushFile(good);
    ctl.Open();
    EXPECT_EQ(ctl.Caption(), "Mirvak - " + good);
    EXPECT_TRUE(ctl.CanSave());
    EXPECT_EQ(ctl.LastParamFile(), good);
    EXPECT_EQ(ctl.SaveDialog.FileName, good);
    const auto request = dialogs->Records().back().file;
    EXPECT_EQ(request.filter, "Файлы параметров (*.hex)|*.hex|Все файлы|*.*");
    EXPECT_TRUE(request.fileMustExist);

    // Both answers to the mismatch question leave the file bookkeeping the same; they differ only
    // in whether a fresh default document is created afterwards.
    for (MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
        SCOPED_TRACE(platform::MsgResultName(answer));
        // Start from a good current file: the failure must forget it as well.
        dialogs->PushFile(good);
        ctl.Open();
        ASSERT_TRUE(ctl.CanSave());
        log.Clear();
        // Log, dialog records and captions are cleared so the checks below see only the refused
        // Open.
        dialogs.Reset();
        captions.clear();

        dialogs->PushFile(other);
        dialogs->PushAnswer(answer);
        ctl.Open();

        // The message holds \r\n between its two lines. The log line puts the open-error prefix
        // before it, while the box adds the continue question after a single \r.
        const std::string message = "Файл параметров имеет версию \"Scheme ID:7.0.0.0\" вместо \"Scheme ID:8.0.0.0\""
                                    "\r\nПрошивка не подходит для контроллера Zumo2";
        EXPECT_TRUE(Logged("Ошибка открытия файла настроек - " + message, 1));
        const auto box = dialogs->Records().back();
        ASSERT_EQ(box.kind, DialogKind::MessageBox);
        EXPECT_EQ(box.box.text, message + "\rПродолжить ?");
        EXPECT_EQ(box.box.buttons, platform::MsgButtons::YesNo);
        EXPECT_EQ(box.box.icon, platform::MsgIcon::Warning);

        // Nothing to save over, nothing to remember.
        EXPECT_FALSE(ctl.CanSave());
        EXPECT_EQ(ctl.LastParamFile(), "");
        EXPECT_EQ(ctl.SaveDialog.FileName, "");
        EXPECT_EQ(ctl.Caption(), "Mirvak");
        EXPECT_EQ(Logged("Создание новых настроек устройства - Zumo2", 0), answer == MsgResult::No);
        // Yes keeps what was loaded but the scheme text, which stays the document's own;
        // No starts afresh.
        const auto* doc = static_cast<TZumo2Doc*>(ctl.Document());
        EXPECT_EQ(doc->SchemeIdField()->GetValue().Str(), "Scheme ID:8.0.0.0");
        ctl.Save(); // disabled: nothing written
        EXPECT_FALSE(Logged("Сохранения файла параметров - " + other, 0));
    }

    // A cancelled dialog opens nothing and still rebuilds the add-device menu.
    view.calls.clear();
    dialogs->PushFileCancel();
    ctl.Open();
    // Only the menu rebuild is seen, with no release or attach, so the current document stays
    // attached.
    EXPECT_EQ(view.calls, std::vector<std::string>{"menu"});
}

// After a refused file answered "Да", the document saved with Save as opens again
// without a question, whichever way the file was refused.
TEST_F(CfgControllerTest, SavedAfterARefusedOpenOpensAgain)
{
    const auto good = (dir / "good.hex").string();
    const auto other = (dir / "other.hex").string(); // another scheme text
    const auto empty = (dir / "empty.hex").string(); // no block at all
    SaveDocument(good);
    SaveDocument(other, "Scheme ID:7.0.0.0");
    testsupport::WriteFile(empty, ":00000001FF\r\n");
    ctl.RestoreFiles(dir.path().string(), "");
    ctl.Startup();

    // For each refusal the same steps run: open the good file, open the refused one and answer
    // Yes, Save as to saved.hex, then reopen saved.hex with a fresh log and fresh dialog records.
    for (const std::string& refused : {other, empty}) {
        SCOPED_TRACE(refused);
        dialogs->PushFile(good);
        ctl.Open();
        dialogs->PushFile(refused);
        dialogs->PushAnswer(MsgResult::Yes);
        ctl.Open();
        ASSERT_EQ(dialogs->Records().back().kind, DialogKind::MessageBox);
        const auto* doc = static_cast<TZumo2Doc*>(ctl.Document());
        // Even after Yes the scheme text stays the document's own, which is why the file saved
        // next opens without a question.
        EXPECT_EQ(doc->SchemeIdField()->GetValue().Str(), "Scheme ID:8.0.0.0");

        const auto saved = (dir / "saved.hex").string();
        dialogs->PushFile(saved, 1);
        ctl.SaveAs();
        log.Clear();
        dialogs.Reset();
        dialogs->PushFile(saved);
        ctl.Open();
        EXPECT_EQ(ctl.Caption(), "Mirvak - " + saved);
        EXPECT_TRUE(ctl.CanSave());
        // No error line may appear while reopening; the text of any offending line is printed with
        // the failure.
        for (const LogLine& line : log.Lines()) EXPECT_NE(line.kind, lkError) << line.text;
        ASSERT_EQ(dialogs->Records().size(), 1u) << "the open dialog only";
        EXPECT_EQ(dialogs->Records()[0].kind, DialogKind::FileDialog);
        EXPECT_EQ(static_cast<TZumo2Doc*>(ctl.Document())->SchemeIdField()->GetValue().Str(), "Scheme ID:8.0.0.0");
    }
}

TEST_F(CfgControllerTest, SaveAsNamesTheFileAndMakesItCurrent)
{
    // A directory with a dot in its name: the dot in my.dir must not count as the file's
    // extension, so my.dir/file still gets .hex appended.
    std::filesystem::create_directory(dir / "my.dir");
    ctl.RestoreFiles(dir.path().string(), "");
    ctl.Startup();

    struct Case {
        std::string chosen;
        int filter;
        std::string saved;
    };
    // A name without an extension gets .hex whichever filter was chosen (file with 1, file2 with
    // 2). A name that already has one, plain.txt, is kept as typed.
    const Case cases[] = {
        {"file", 1, "file.hex"},
        {"file2", 2, "file2.hex"},                // the dialog's default extension
        {"my.dir/file", 1, "my.dir/file.hex"},
        {"plain.txt", 2, "plain.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs->PushFile((dir / c.chosen).string(), c.filter);
        ctl.SaveAs();
        const std::string saved = (dir / c.saved).string();
        EXPECT_TRUE(std::filesystem::is_regular_file(saved));
        EXPECT_EQ(ctl.Caption(), "Mirvak - " + saved);
        EXPECT_EQ(ctl.LastParamFile(), saved);
        // The open dialog then starts in the saved file's folder, e.g. the my.dir subdirectory in
        // the third case.
        EXPECT_EQ(ctl.OpenDialog.InitialDir, std::filesystem::path(saved).parent_path().string());
        EXPECT_TRUE(Logged("Сохранения файла параметров - " + saved, 0));
    }
    const auto request = dialogs->Records().back().file;
    EXPECT_EQ(request.defaultExt, "hex");
    EXPECT_EQ(request.filter, "Файл параметров (*.hex)|*.hex|Все файлы|*.*");
    EXPECT_TRUE(request.overwritePrompt);

    // Save writes the current file again; the file reads back.
    std::filesystem::remove(dir / "plain.txt");
    // plain.txt, the last Save as target, was removed just before, so its reappearance shows that
    // Save wrote it.
    ctl.Save();
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "plain.txt"));
    dialogs->PushFile((dir / "plain.txt").string());
    ctl.Open();
    EXPECT_EQ(ctl.Caption(), "Mirvak - " + (dir / "plain.txt").string());
    EXPECT_FALSE(Logged("Ошибка открытия файла настроек - ", 1));
}

TEST_F(CfgControllerTest, AFailedSaveAsLeavesSaveOnTheOpenedFile)
{
    const auto opened = (dir / "opened.hex").string();
    SaveDocument(opened);
    // A path whose parent is a regular file: nobody, root included, can create it.
    const auto blocked = (dir / "opened.hex" / "new.hex").string();
    // The file's bytes before the failed Save as, compared afterwards to show nothing was written
    // to it.
    const std::string before = testsupport::ReadFile(opened);
    ctl.RestoreFiles(dir.path().string(), "");
    ctl.Startup();
    dialogs->PushFile(opened);
    ctl.Open();
    // An edit that Save must write into the opened file.
    auto* doc = static_cast<TZumo2Doc*>(ctl.Document());
    doc->SchemeIdField()->SetValue(Variant(std::string("Scheme ID:8.0.0.1")));
    log.Clear();

    dialogs->PushFile(blocked);
    // The expected error text is the creation failure with the path, followed by the system text
    // for ENOTDIR, which is what creating a file under a regular file reports.
    const std::string reason = "Не удалось создать файл \"" + blocked + "\". " + platform::SysErrorMessage(ENOTDIR);
    EXPECT_EQ(testsupport::ErrorOf([&] { ctl.SaveAs(); }), reason);

    // After the failure every piece of file state still names the opened file: the caption, both
    // dialogs' file names and its unchanged bytes.
    EXPECT_EQ(ctl.Caption(), "Mirvak - " + opened);
    EXPECT_EQ(ctl.SaveDialog.FileName, opened);
    EXPECT_EQ(ctl.OpenDialog.FileName, opened);
    EXPECT_EQ(testsupport::ReadFile(opened), before);
    // The save attempt is logged before the write fails, and the failure follows as a highlighted
    // line carrying the path and the reason.
    EXPECT_TRUE(Logged("Сохранения файла параметров - " + blocked, lkNormal));
    EXPECT_TRUE(Logged("Ошибка сохранения файла параметров - " + blocked + ": " + reason, lkHighlight));

    // Save now writes the opened file, and only it.
    log.Clear();
    ctl.Save();
    EXPECT_TRUE(Logged("Сохранения файла параметров - " + opened, lkNormal));
    // Exactly one log line: Save writes the opened file and logs nothing beyond that write.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(testsupport::ReadFile(opened), before);

    // Without a file in the caption a failed Save as leaves the save dialog empty.
    ctl.New();
    dialogs->PushFile(blocked);
    EXPECT_ANY_THROW(ctl.SaveAs());
    EXPECT_EQ(ctl.Caption(), "Mirvak");
    EXPECT_EQ(ctl.SaveDialog.FileName, "");
}

// A new document, made by New or by a model change, belongs to no file: Save writes
// nothing over the file shown before (the lost data of a new document saved over it),
// and Save as gives the document a file again.
TEST_F(CfgControllerTest, NewDocumentNeverOverwritesTheLastFile)
{
    const auto file = (dir / "a.hex").string();
    {
        auto doc = MakeZumo2Doc();
        doc->ResetDefaults();
        doc->Find<TField>("time_offset")->SetValue(3); // unlike any new document
        doc->SaveToFile(file);
    }
    const std::string before = testsupport::ReadFile(file);
    ctl.RestoreFiles(dir.path().string(), "");
    ctl.Startup();

    // Three ways to make a new document, including choosing the current model again, which must
    // still count as new.
    const struct {
        const char* name;
        std::function<void()> makeNew;
    } cases[] = {
        {"New", [&] { ctl.New(); }},
        {"another model", [&] { ctl.ChangeModel(1); }},
        {"the same model again", [&] { ctl.ChangeModel(ctl.ModelCode()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first reopens a.hex, so Save would overwrite it if the new document kept the
        // file.
        dialogs->PushFile(file);
        ctl.Open();
        ASSERT_TRUE(ctl.CanSave());
        ASSERT_EQ(ctl.Document()->Find<TField>("time_offset")->GetValue().ToInt32(), 3);
        log.Clear();

        c.makeNew();
        EXPECT_EQ(ctl.Caption(), "Mirvak");
        EXPECT_FALSE(ctl.CanSave());
        EXPECT_EQ(ctl.OpenDialog.FileName, "");
        EXPECT_EQ(ctl.SaveDialog.FileName, "");
        EXPECT_EQ(ctl.LastParamFile(), "");
        // Save on the new document must leave a.hex byte for byte as before and log no save of it.
        ctl.Save();
        EXPECT_EQ(testsupport::ReadFile(file), before);
        EXPECT_FALSE(Logged("Сохранения файла параметров - " + file, lkNormal));
    }

    // Save as saves the new document under a name of its own, and Save follows it.
    const auto other = (dir / "b.hex").string();
    dialogs->PushFile(other, 1);
    ctl.SaveAs();
    // The save dialog is offered no file name, since the document has none.
    EXPECT_EQ(dialogs->Records().back().file.fileName, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(other));
    EXPECT_TRUE(ctl.CanSave());
    EXPECT_EQ(ctl.Caption(), "Mirvak - " + other);
    EXPECT_EQ(testsupport::ReadFile(file), before);
}

// Sorting the model names must keep each name with its code: every code appears once, names are in
// strictly ascending order by CompareKeys, and ModelItemIndex maps a code to its item's position.
TEST(CfgModels, SortedListKeepsTheCodes)
{
    const std::vector<TModelItem> items = SortedModelItems();
    ASSERT_EQ(items.size(), static_cast<size_t>(ModelCount));
    std::vector<bool> seen(ModelCount);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Text, ModelNames[items[i].Code]);
        seen[static_cast<size_t>(items[i].Code)] = true;
        if (i > 0) {
            // Strictly less than zero, so two equal keys would also fail.
            EXPECT_LT(CompareKeys(items[i - 1].Text, items[i].Text), 0);
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), ModelCount);
    EXPECT_EQ(items[static_cast<size_t>(ModelItemIndex(items, 3))].Code, 3);
    EXPECT_EQ(ModelItemIndex(items, 99), 0); // an unknown code selects the first item
}

} // namespace
