/*
 * Tests of the configurator's main window, TfmCfgMain, driven through its own widgets, actions and
 * events. Each test builds a window from options that put the ini file in a temporary folder and
 * name a library file that is never created. It then waits with PumpUntil until the controller
 * holds a document and checks the message log, the caption, the saved ini and the geometry of the
 * shown pages. No dialog really opens: the fixture's DialogScript holds queued answers (file
 * names, message box results, form callbacks) that the window takes in order, and its records show
 * which dialogs were asked. Options() gives every model the base Zumo2 document, while
 * RealModelOptions or an empty DocumentFactory use the model table, where the tests queue a board
 * answer for codes 3 and 16.
 */
#include "tests/support/QtTestApp.h"

#include "configurator/FCfgMain.h"
#include "configurator/pages/DocumentPages.h"
#include "configurator/pages/FCommon.h"
#include "configurator/widgets/TreeComponent.h"
#include "configurator/widgets/FrameHost.h"
#include "configurator/widgets/MessageList.h"
#include "configurator/widgets/StatusBar.h"
#include "configurator/widgets/uParamFrame.h"
#include "configurator/core/FModifBoard.h"
#include "model/uZumo2.h"
#include "model/uZumo2_Siemens.h"
#include "model/uZumo7.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/ProgramDir.h"
#include "tests/support/DialogScript.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeFixtures.h"
#include "tests/configurator/tree/ModelTreeCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using qttest::PumpUntil;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Members are built in declaration order, so dir exists before programDir takes its path. Each
// test therefore runs with the program-directory variable pointing at its own temporary folder.
class CfgMain : public ::testing::Test {
protected:
    TempDir dir;
    testsupport::ScopedEnv programDir{platform::kProgramDirVariable, dir.path().string()};
    testsupport::DialogScript dialogs;

    // Runs before every test body, so the Qt application object is set up before any window is
    // built.
    void SetUp() override { qttest::App(); }

    // The library path names a file that is never created, so every window built from these
    // options starts as a file editor without the library.
    TCfgMainOptions Options() const
    {
        TCfgMainOptions o;
        o.LibraryFile = dir / "libSarnupolexLib.so"; // none there
        o.IniFile = dir / "Mirvak.ini";
        // Every model gets the base document: these tests are about the window, not
        // about which models have documents.
        o.DocumentFactory = [](int) -> std::unique_ptr<TDocument> { return MakeZumo2Doc(); };
        return o;
    }

    // Options that start with a model of the real model table.
    TCfgMainOptions RealModelOptions(int code) const
    {
        // Overwrites any earlier ini, so the window starts on this model code. For example, 17
        // gives TZumo2SiemensDoc. The emptied DocumentFactory then makes the window take its
        // documents from the model table.
        WriteFile(dir / "Mirvak.ini", "[Cfg]\r\nSelHUB=" + std::to_string(code) + "\r\n");
        TCfgMainOptions o = Options();
        o.DocumentFactory = {};
        return o;
    }

    // True once the controller holds a document, which marks the end of the start-up; false when
    // PumpUntil gives up first.
    static bool Started(TfmCfgMain& w) { return PumpUntil([&] { return w.Controller().Document() != nullptr; }); }

    // Shows the window at a size, and again at that size once it started; false when it
    // does not start.
    static bool StartAt(TfmCfgMain& w, int width, int height)
    {
        // The first resize sets the size before the window is shown.
        w.resize(width, height);
        w.show();
        if (!Started(w)) return false;
        // The start-up can change the window's size (a first start widens it to its tool bars), so
        // the size is set again once a document exists.
        w.resize(width, height);
        QApplication::processEvents();
        return true;
    }

    static bool HasLine(TfmCfgMain& w, const std::string& text)
    {
        // A line counts only when its whole text matches and the entry carries a time.
        for (int i = 0; i < w.lbMsg->Log().Count(); ++i)
            if (w.lbMsg->Log().Entry(i).Text == text && w.lbMsg->Log().Entry(i).HasTime) return true;
        return false;
    }
};

TEST_F(CfgMain, StartsAsAFileEditorWithoutTheLibrary)
{
    TfmCfgMain w(Options());
    EXPECT_FALSE(w.LibraryLoaded());
    ASSERT_EQ(w.lbMsg->Log().Count(), 1);
    EXPECT_EQ(w.lbMsg->Log().Line(0), "Не найдена библиотека libSarnupolexLib.so");
    EXPECT_TRUE(w.tbOperations->actions().isEmpty());
    EXPECT_EQ(w.windowTitle(), "Mirvak");
    EXPECT_EQ(w.laTypeHUB->text(), "   Тип концентратора   ");
    EXPECT_EQ(w.acSaveAs->text(), "Сохратить как...");
    EXPECT_EQ(static_cast<QToolButton*>(w.tbFixed->widgetForAction(w.acSaveAs))->text(), "Сохратить как...");
    EXPECT_EQ(w.acSaveAs->statusTip(), "Сохранить файл параметров c именем...");
    EXPECT_EQ(w.acExportDeviceLogicChannToFile->text(), "Экcп. список каналов устройств в файл");

    // After the start-up the creation line appears, and the missing-library message is still the
    // last line of the log.
    ASSERT_TRUE(Started(w));
    ASSERT_TRUE(PumpUntil([&] { return HasLine(w, "Создание новых настроек устройства - Zumo2"); }));
    EXPECT_EQ(w.lbMsg->Log().Line(w.lbMsg->Log().Count() - 1), "Не найдена библиотека libSarnupolexLib.so");

    // The combo lists 18 models. The loop checks that each item's data is a code from 0 to 17,
    // that no code repeats (all 18 get marked), and that the item texts rise strictly by
    // CompareKeys. The order therefore follows the texts, not the codes.
    ASSERT_EQ(w.cbTypeHUB->count(), 18);
    std::vector<bool> codes(18);
    for (int i = 0; i < 18; ++i) {
        const int code = w.cbTypeHUB->itemData(i).toInt();
        ASSERT_TRUE(code >= 0 && code < 18);
        codes[static_cast<size_t>(code)] = true;
        if (i > 0) {
            EXPECT_LT(CompareKeys(w.cbTypeHUB->itemText(i - 1).toStdString(), w.cbTypeHUB->itemText(i).toStdString()), 0);
        }
    }
    EXPECT_EQ(std::count(codes.begin(), codes.end(), true), 18);
    EXPECT_EQ(w.cbTypeHUB->currentText(), "Zumo2");
    // A fresh document belongs to no file, so Save and the channel export stay disabled.
    w.UpdateControls();
    EXPECT_FALSE(w.acSave->isEnabled());
    EXPECT_FALSE(w.acExportDeviceLogicChannToFile->isEnabled());
}

TEST_F(CfgMain, RestoresAndSavesTheSettings)
{
    WriteFile(dir / "Mirvak.ini",
              "[Placement]\r\nLeft=40\r\nTop=30\r\nWidth=700\r\nHeight=500\r\nMaximized=0\r\n"
              "[Cfg]\r\nTreeWidth=250\r\nMsgHeight=120\r\nSelHUB=3\r\nLastParamFile=\r\n");
    {
        TfmCfgMain w(Options());
        w.show();
        ASSERT_TRUE(Started(w));
        EXPECT_EQ(w.geometry(), QRect(40, 30, 700, 500));
        EXPECT_EQ(w.TreeWidth(), 250);
        EXPECT_EQ(w.MsgHeight(), 120);
        EXPECT_EQ(w.cbTypeHUB->currentData().toInt(), 3);
        EXPECT_TRUE(PumpUntil([&] { return HasLine(w, "Создание новых настроек устройства - Zumo7"); }));
        // Selecting the restored model made no document of its own before the start-up.
        int created = 0;
        // Counts the lines that begin with the creation text. Exactly one shows that restoring the
        // saved model did not create a document of its own before the start-up did.
        for (int i = 0; i < w.lbMsg->Log().Count(); ++i)
            created += w.lbMsg->Log().Entry(i).Text.rfind("Создание новых", 0) == 0;
        EXPECT_EQ(created, 1);

        // The user's choice of a model replaces the document.
        const int zumo2 = w.cbTypeHUB->findText("Zumo2");
        // Setting the index alone leaves the controller on model 3. Only the activated signal,
        // which a user's pick emits, switches it to model 0.
        w.cbTypeHUB->setCurrentIndex(zumo2);
        EXPECT_EQ(w.Controller().ModelCode(), 3);
        emit w.cbTypeHUB->activated(zumo2);
        EXPECT_EQ(w.Controller().ModelCode(), 0);
        EXPECT_TRUE(PumpUntil([&] { return HasLine(w, "Создание новых настроек устройства - Zumo2"); }));

        // The window is closed and then destroyed at the end of the block, so the ini below is
        // read after the window has written it.
        w.setGeometry(50, 60, 720, 480);
        w.close();
    }
    // The placement read back is the last geometry set. SelHUB is 0 because the user picked Zumo2.
    platform::MemIniFile ini(dir / "Mirvak.ini");
    EXPECT_EQ(ini.ReadInteger("Placement", "Left", 0), 50);
    EXPECT_EQ(ini.ReadInteger("Placement", "Top", 0), 60);
    EXPECT_EQ(ini.ReadInteger("Placement", "Width", 0), 720);
    EXPECT_EQ(ini.ReadInteger("Placement", "Height", 0), 480);
    EXPECT_EQ(ini.ReadInteger("Cfg", "TreeWidth", 0), 250);
    EXPECT_EQ(ini.ReadInteger("Cfg", "SelHUB", -1), 0);
    // The raw text checks the key order in the Cfg section: TreeWidth, MsgHeight, SelHUB, then
    // LastParamFile.
    const std::string text = ReadFile(dir / "Mirvak.ini");
    EXPECT_LT(text.find("TreeWidth"), text.find("MsgHeight"));
    EXPECT_LT(text.find("MsgHeight"), text.find("SelHUB"));
    EXPECT_LT(text.find("SelHUB"), text.find("LastParamFile"));

    // A window left far off the screen comes back; an unknown model selects the first item.
    WriteFile(dir / "Mirvak.ini", "[Placement]\r\nLeft=-5000\r\nTop=30\r\nWidth=500\r\nHeight=400\r\n"
                                  "[Cfg]\r\nSelHUB=99\r\n");
    // Left=-5000 puts the window off the screen, and SelHUB=99 matches no combo item. The window
    // is expected back inside the available area, with the first combo item and its code selected.
    TfmCfgMain w(Options());
    w.show();
    ASSERT_TRUE(Started(w));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(w.geometry().left(), area.left());
    EXPECT_LE(w.geometry().right(), area.right());
    EXPECT_EQ(w.cbTypeHUB->currentIndex(), 0);
    EXPECT_EQ(w.Controller().ModelCode(), w.cbTypeHUB->itemData(0).toInt());
}

TEST_F(CfgMain, SiemensModelComesFromTheModelTable)
{
    TfmCfgMain w(RealModelOptions(17));
    ASSERT_TRUE(Started(w));
    EXPECT_TRUE(PumpUntil([&] { return HasLine(w, "Создание новых настроек устройства - Zumo2 Siemens"); }));
    ASSERT_NE(w.Controller().Document(), nullptr);
    EXPECT_STREQ(w.Controller().Document()->ClassName(), "TZumo2SiemensDoc");
}

TEST_F(CfgMain, VariantModelsComeFromTheModelTable)
{
    TCfgMainOptions options = Options();
    options.DocumentFactory = {}; // the real model table
    TfmCfgMain w(options);
    ASSERT_TRUE(Started(w));
    struct Model {
        int code;
        const char* name;
        const char* className;
    };
    for (const Model& m : {Model{1, "Zumo2 синх", "TZumo2sinDoc"}, Model{2, "Zumo4", "TZumo4Doc"},
                           Model{4, "Zumo9", "TZumo9Doc"}, Model{14, "Zumo2 синх 80", "TZumo2sin80Doc"},
                           Model{15, "Zumo2 синх 50", "TZumo2sin50Doc"}}) {
        SCOPED_TRACE(m.name);
        // Each model is looked up by its code and then picked the way a user does: index first,
        // then the activated signal.
        const int index = w.cbTypeHUB->findData(m.code);
        ASSERT_GE(index, 0);
        w.cbTypeHUB->setCurrentIndex(index); // as the user picks it
        emit w.cbTypeHUB->activated(index);
        EXPECT_EQ(w.cbTypeHUB->currentText().toStdString(), m.name);
        EXPECT_TRUE(PumpUntil([&] { return HasLine(w, std::string("Создание новых настроек устройства - ") + m.name); }));
        ASSERT_NE(w.Controller().Document(), nullptr);
        EXPECT_STREQ(w.Controller().Document()->ClassName(), m.className);
    }
}

TEST_F(CfgMain, DravoModelShowsItsTwoPorts)
{
    TfmCfgMain w(RealModelOptions(5));
    ASSERT_TRUE(Started(w));
    EXPECT_EQ(w.cbTypeHUB->currentText(), "Dravo7-STM");
    EXPECT_TRUE(PumpUntil([&] { return HasLine(w, "Создание новых настроек устройства - Dravo7-STM"); }));
    ASSERT_NE(w.Controller().Document(), nullptr);
    EXPECT_STREQ(w.Controller().Document()->ClassName(), "TDravo7Doc");
    // The tree is refreshed before it is read. Its root must list Port B before Port A, then the
    // devices group.
    w.DocTree()->RefreshTree();
    const TNodeTree* root = w.DocTree()->Tree().Groups().Root;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Caption(), "Dravo7");
    ASSERT_GE(root->ChildCount(), 3);
    EXPECT_EQ(root->Child(0)->Caption(), "Port B");
    EXPECT_EQ(root->Child(1)->Caption(), "Port A");
    EXPECT_EQ(root->Child(2)->Caption(), "Устройства");
}

TEST_F(CfgMain, SaveAsThenOpenThroughTheCommands)
{
    TfmCfgMain w(Options());
    ASSERT_TRUE(Started(w));
    const std::string saved = (dir / "new.hex").string();

    // The name is queued without an extension, and the file written is new.hex. Save becomes
    // enabled only once the document belongs to that file.
    dialogs->PushFile((dir / "new").string(), 1);
    w.acSaveAs->trigger();
    EXPECT_TRUE(std::filesystem::is_regular_file(saved));
    EXPECT_EQ(w.windowTitle().toStdString(), "Mirvak - " + saved);
    EXPECT_TRUE(PumpUntil([&] { return w.acSave->isEnabled(); }));

    // New drops the file from the caption. Open then takes the queued path back and logs the
    // opening, with no error line.
    w.acNew->trigger();
    EXPECT_EQ(w.windowTitle(), "Mirvak");
    dialogs->PushFile(saved);
    w.acOpen->trigger();
    EXPECT_EQ(w.windowTitle().toStdString(), "Mirvak - " + saved);
    EXPECT_TRUE(PumpUntil([&] { return HasLine(w, "Открытие файла параметров - " + saved); }));
    EXPECT_FALSE(HasLine(w, "Ошибка открытия файла настроек - "));

    // A command that fails shows its error and leaves the window usable.
    std::filesystem::remove(saved);
    // With a folder at the saved path, Save fails. The queued OK answers its error box, and the
    // last record must be that box, with an error icon and the path in its text.
    std::filesystem::create_directory(saved); // no file can replace a folder
    dialogs->PushAnswer(platform::MsgResult::OK);
    w.acSave->trigger();
    const auto box = dialogs->Records().back();
    EXPECT_EQ(box.box.icon, platform::MsgIcon::Error);
    EXPECT_NE(box.box.text.find(saved), std::string::npos);
}

// A save that the system refuses shows the reason in the window's language, logs it and
// keeps the file that was there. A folder whose permissions refuse the file binds only
// a user other than root; a path through a regular file binds everyone.
TEST_F(CfgMain, RefusedSaveShowsARussianText)
{
    TfmCfgMain w(Options());
    ASSERT_TRUE(Started(w));
    const auto readOnly = dir / "read-only";
    std::filesystem::create_directory(readOnly);
    WriteFile(readOnly / "kept.hex", "old");
    ::chmod(readOnly.c_str(), 0555);
    // An empty regular file serves as a folder in the second case's path, which makes the system
    // answer ENOTDIR.
    WriteFile(dir / "plain", "");
    struct Case {
        const char* name;
        std::filesystem::path target;
        int error;
        bool binds;
    };
    // For root, binds is false, because root writes through the folder's permissions and EACCES
    // would not come.
    const Case cases[] = {
        {"read-only folder", readOnly / "kept.hex", EACCES, ::geteuid() != 0},
        {"a file as its folder", dir / "plain" / "new.hex", ENOTDIR, true},
    };
    for (const Case& c : cases) {
        if (!c.binds) continue;
        SCOPED_TRACE(c.name);
        const std::string target = c.target.string();
        // Clears queued answers and records before each case, so that Records().back() is the box
        // of this case's save.
        dialogs.Reset();
        dialogs->PushFile(target, 1);
        dialogs->PushAnswer(platform::MsgResult::OK);
        w.acSaveAs->trigger();
        // The expected box text is the failed-create text with the path, followed by the system's
        // message for the errno the case expects.
        const std::string reason = "Не удалось создать файл \"" + target + "\". " + platform::SysErrorMessage(c.error);
        ASSERT_FALSE(dialogs->Records().empty());
        const auto box = dialogs->Records().back();
        EXPECT_EQ(box.kind, platform::DialogKind::MessageBox);
        EXPECT_EQ(box.box.icon, platform::MsgIcon::Error);
        EXPECT_EQ(box.box.text, reason);
        // The list keeps at most 255 characters of a line: its start is checked.
        const std::string logged = "Ошибка сохранения файла параметров - " + target + ": Не удалось создать файл";
        EXPECT_TRUE(PumpUntil([&] {
            for (int i = 0; i < w.lbMsg->Log().Count(); ++i)
                if (w.lbMsg->Log().Entry(i).Text.rfind(logged, 0) == 0) return true;
            return false;
        }));
    }
    // The refused saves left the old contents in place. The folder's write permission is restored
    // afterwards so it can be removed with the temporary folder.
    EXPECT_EQ(ReadFile(readOnly / "kept.hex"), "old");
    ::chmod(readOnly.c_str(), 0755);
}

// The user's way to lose a file: open it, pick another model (or New) and press Save.
// The new document belongs to no file, so Save stays disabled and the file is left as
// it was; Save as then saves the new document.
TEST_F(CfgMain, SaveIsDisabledAfterAModelChangeAndNew)
{
    const std::string file = (dir / "a.hex").string();
    {
        // The file is written by a document of its own before the window exists. Its bytes are
        // kept to prove that no later Save touches them.
        auto doc = MakeZumo2Doc();
        doc->ResetDefaults();
        doc->Find<TField>("time_offset")->SetValue(3);
        doc->SaveToFile(file);
    }
    const std::string before = ReadFile(file);
    TfmCfgMain w(Options());
    w.show();
    ASSERT_TRUE(Started(w));

    // Two ways to get a document that belongs to no file: picking another model through the
    // activated signal, or the New command.
    const std::function<void()> makeNew[] = {
        [&] {
            const int other = w.cbTypeHUB->findText("Pelvar-44");
            ASSERT_GE(other, 0);
            w.cbTypeHUB->setCurrentIndex(other);
            emit w.cbTypeHUB->activated(other); // as the user picks it
        },
        [&] { w.acNew->trigger(); },
    };
    for (const auto& action : makeNew) {
        dialogs->PushFile(file);
        w.acOpen->trigger();
        ASSERT_TRUE(PumpUntil([&] { return w.acSave->isEnabled(); }));
        ASSERT_EQ(w.windowTitle().toStdString(), "Mirvak - " + file);
        action();
        EXPECT_EQ(w.windowTitle(), "Mirvak");
        EXPECT_TRUE(PumpUntil([&] { return !w.acSave->isEnabled(); }));
        w.acSave->trigger();
        // Calling the controller's Save directly, past the disabled action, also leaves the file's
        // bytes unchanged, and no save line appears in the log.
        w.Controller().Save(); // also when called past the disabled action
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_FALSE(HasLine(w, "Сохранения файла параметров - " + file));
    }

    const std::string other = (dir / "b.hex").string();
    dialogs->PushFile(other, 1);
    w.acSaveAs->trigger();
    EXPECT_TRUE(std::filesystem::is_regular_file(other));
    EXPECT_EQ(w.windowTitle().toStdString(), "Mirvak - " + other);
    EXPECT_TRUE(PumpUntil([&] { return w.acSave->isEnabled(); }));
    EXPECT_EQ(ReadFile(file), before);
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
{
    // sendEvent delivers both events synchronously, so their effects can be checked right after
    // Key returns.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

TEST_F(CfgMain, MessageListKeysAndDoubleClick)
{
    TfmCfgMain w(Options());
    ASSERT_TRUE(Started(w));
    TMessageList& list = *w.lbMsg;
    // The log is cleared so that it holds exactly the three lines added next. The clipboard is
    // preset so that a copy that does nothing can be told from one that copies.
    list.Model().Clear();
    list.AddLine("c", 0);
    list.AddLine("b", 1);
    list.AddLine("a", 2);
    QApplication::clipboard()->setText("kept");

    // A current row with an empty selection copies nothing.
    list.setCurrentIndex(list.model()->index(1, 0)); // current but nothing selected
    list.clearSelection();
    Key(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");

    // Rows 0 and 2 are selected. Ctrl+Shift+C is not the copy key, so the clipboard still holds
    // the preset text.
    list.selectionModel()->select(list.model()->index(2, 0), QItemSelectionModel::Select);
    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::Select);
    Key(&list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    // Ctrl+C copies the two selected lines, each ended by CRLF.
    Key(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "a\r\nc\r\n");

    // Delete removes the selected lines and leaves only "b". Ctrl+A then selects every row, which
    // is row 0 here.
    Key(&list, Qt::Key_Delete, Qt::NoModifier);
    ASSERT_EQ(list.Log().Count(), 1);
    EXPECT_EQ(list.Log().Line(0), "b");
    Key(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});

    // A double click inside the list's viewport empties the log.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &click);
    EXPECT_EQ(list.Log().Count(), 0);
}

TEST_F(CfgMain, SplitterRefusesHeightsOutsideItsRange)
{
    TfmCfgMain w(Options());
    w.show();
    ASSERT_TRUE(Started(w));
    const int start = w.MsgHeight();
    // Places the handle so the message pane gets height h: the splitter's height minus h minus the
    // handle's width.
    auto moveTo = [&](int h) { w.spMsg->MoveHandle(w.spMsg->height() - h - w.spMsg->handleWidth(), 1); };
    // Heights 16 and 150 are refused and leave the starting height; 120 and 17 are taken exactly.
    for (int refused : {16, 150}) {
        moveTo(refused);
        EXPECT_EQ(w.MsgHeight(), start) << refused;
    }
    moveTo(120);
    EXPECT_EQ(w.MsgHeight(), 120);
    moveTo(17);
    EXPECT_EQ(w.MsgHeight(), 17);
}

// An editing frame with one control reaching down to childBottom.
class TestFrame : public TParamFrame {
public:
    // Counts the window's idle calls of UpdateControls, so a test can see that they reach the
    // shown frame.
    int updates = 0;
    void UpdateControls() override { ++updates; }

protected:
    // The constructor is protected, so the frame is built only through MakeFrame. Its one child
    // spans from y 10 to childBottom, which is the height the frame needs to show.
    explicit TestFrame(int childBottom)
    {
        auto* child = new QWidget(this);
        child->setGeometry(10, 10, 100, childBottom - 10);
    }
};

// Places a new TestFrame whose content reaches childBottom.
QWidget* Frame(int childBottom) { return MakeFrame<TestFrame>(childBottom); }

TEST_F(CfgMain, TallFramesGrowTheWindowAndSmallOnesDoNotShrinkIt)
{
    TfmCfgMain w(Options());
    ASSERT_TRUE(StartAt(w, 700, 300));
    // The viewport height after starting at 700 x 300 is the room a frame gets before the window
    // has to grow.
    const int host = w.paParams->viewport()->height();

    // An overhang of 100 grows the window by 100, from 300 to 400, and the frame's height is the
    // child's bottom plus a margin of 4.
    w.PlaceFrame(Frame(host + 100));
    EXPECT_EQ(w.height(), 400);
    EXPECT_EQ(w.ShownFrame()->height(), host + 104);

    // The idle update reaches the shown frame.
    auto* shown = static_cast<TestFrame*>(w.ShownFrame());
    EXPECT_TRUE(PumpUntil([&] { return shown->updates > 0; }));

    // QPointer becomes null when its widget is deleted, which shows that placing the next frame
    // frees the previous one.
    QPointer<QWidget> tall = w.ShownFrame();
    w.PlaceFrame(Frame(20));
    EXPECT_TRUE(tall.isNull()); // the shown frame is freed
    EXPECT_EQ(w.height(), 400);

    // An overhang of 4 pixels or less changes nothing; the screen bounds the growth.
    w.PlaceFrame(Frame(w.paParams->viewport()->height() + 4));
    // This frame fits the grown viewport, so the window keeps 400.
    EXPECT_EQ(w.height(), 400);
    // A frame 5000 high grows the window past 700, but the window's outer frame stays within the
    // screen's available height.
    w.PlaceFrame(Frame(5000));
    EXPECT_GT(w.height(), 700);
    EXPECT_LE(w.frameGeometry().height(), w.screen()->availableGeometry().height());
}

// A frame whose idle update fits it to a new height, as a device page does when its
// hosted page shows or hides a group.
class TResizingFrame : public TParamFrame {
public:
    // Public so a test can set the height that the next UpdateControls fits to.
    int childBottom;
    void UpdateControls() override
    {
        // Moves the child to the new bottom and then calls FitHeight, as the window's idle update
        // would.
        child_->setGeometry(10, 10, 100, childBottom - 10);
        FitHeight();
    }

protected:
    // Built only through MakeFrame; the child starts with its bottom at bottom.
    explicit TResizingFrame(int bottom) : childBottom(bottom)
    {
        child_ = new QWidget(this);
        child_->setGeometry(10, 10, 100, bottom - 10);
    }

private:
    QWidget* child_;
};

TEST_F(CfgMain, AFrameThatGrowsInItsIdleUpdateGrowsTheWindow)
{
    TfmCfgMain w(Options());
    ASSERT_TRUE(StartAt(w, 700, 300));
    // The frame starts 50 pixels shorter than the viewport, so placing it leaves the window at
    // 300.
    const int host = w.paParams->viewport()->height();
    auto* frame = MakeFrame<TResizingFrame>(host - 50);
    w.PlaceFrame(frame);
    EXPECT_EQ(w.height(), 300);

    // The window's UpdateControls reaches the frame at once. The frame fits to host + 104, and the
    // window grows by 100.
    frame->childBottom = host + 100;
    w.UpdateControls();
    EXPECT_EQ(frame->height(), host + 104);
    EXPECT_EQ(w.height(), 400);
    // Smaller again: the window keeps its height.
    frame->childBottom = host - 50;
    // The frame shrinks to host - 46, but the window keeps its grown height of 400.
    w.UpdateControls();
    EXPECT_EQ(frame->height(), host - 46);
    EXPECT_EQ(w.height(), 400);
}

TEST_F(CfgMain, TheDevicePageFitsItsHostAndItsEditorsLineUp)
{
    RegisterDocumentPages();
    TfmCfgMain w(Options());
    w.resize(800, 600);
    w.show();
    ASSERT_TRUE(Started(w));
    // КП TM800A on COM: no protocol page, so that the page fits the small offscreen screen.
    testsupport::UseSlot(*static_cast<TZumo2Doc*>(w.Controller().Document()), 0, 3, 0, 0, 17);
    // The tree is rebuilt after the slot changes, so that it shows the new device.
    w.DocTree()->RefreshTree();
    TDocTreeView* view = w.DocTree()->View();
    // Selecting the first device's item shows its page. The wait continues until the page is
    // frDevice and its port panel is visible.
    view->setCurrentItem(view->ItemOf(w.DocTree()->Tree().Groups().Devices->Child(0)));
    ASSERT_TRUE(PumpUntil([&] { return w.ShownFrame() && w.ShownFrame()->objectName() == "frDevice"; }));
    QWidget* page = w.ShownFrame();
    ASSERT_TRUE(PumpUntil([&] { return page->findChild<QWidget*>("paPort")->isVisible(); }));
    // Five more passes of the event loop let the page's layout settle before it is measured.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    // The window grew to take the page in, within the screen, and needs no scroll bar.
    EXPECT_GT(w.height(), 600);
    // The grown window stays on the screen, no vertical scroll bar shows, and the page's content
    // ends within the viewport.
    EXPECT_LE(w.frameGeometry().height(), w.screen()->availableGeometry().height());
    EXPECT_FALSE(w.paParams->verticalScrollBar()->isVisible());
    EXPECT_LE(PageContentBottom(page), w.paParams->viewport()->height());

    // Its editors share one left edge, across the panels that hold them.
    const char* editors[] = {"cbPort", "edAddr", "edSpeed", "cb005", "cb068_1", "cb068_2", "cb068_3", "ed006"};
    // The left edges are compared in page coordinates, because the editors sit in different
    // panels.
    const int left = page->findChild<QWidget*>("cbPort")->mapTo(page, QPoint(0, 0)).x();
    for (const char* name : editors) {
        auto* editor = page->findChild<QWidget*>(name);
        ASSERT_NE(editor, nullptr) << name;
        EXPECT_EQ(editor->mapTo(page, QPoint(0, 0)).x(), left) << name;
    }
}

// The captions of a shown page that do not show whole: a label or check box narrower
// than its text, or reaching out of a widget that holds it; one line each.
std::vector<std::string> CutCaptions(QWidget* page)
{
    std::vector<std::string> cut;
    // Skips controls that are not shown within the page and empty texts. The name line replaces
    // text line breaks with spaces, so each report stays on one line.
    const auto check = [&](QWidget* control, const QString& text, int room) {
        if (!control->isVisibleTo(page) || text.isEmpty()) return;
        const QString name = control->objectName() + " \"" + QString(text).replace('\n', ' ') + "\"";
        int needed = 0; // the widest of its lines
        // The '&' marks are removed before measuring, because they are mnemonic markers that are
        // not drawn. The width needed is that of the widest line.
        for (const QString& line : QString(text).remove('&').split('\n'))
            needed = std::max(needed, control->fontMetrics().horizontalAdvance(line));
        if (room < needed)
            cut.push_back(QString("%1: %2 of %3 pixels").arg(name).arg(room).arg(needed).toStdString());
        // Walks up from the control to the page and moves the rectangle into each parent's
        // coordinates. It reports the first parent that does not hold the rectangle whole, then
        // stops, so each control gives at most one such line.
        QRect rect = control->rect();
        for (QWidget* w = control; w != page; w = w->parentWidget()) {
            rect.translate(w->pos());
            if (!w->parentWidget()->rect().contains(rect)) {
                cut.push_back((name + " reaches out of " + w->parentWidget()->objectName()).toStdString());
                break;
            }
        }
    };
    // Only non-wrapping plain-text labels are measured, against their contents' width. Rich text
    // and wrapped labels are left out.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (!label->wordWrap() && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text()))
            check(label, label->text(), label->contentsRect().width());
    // A check box's room is the style's contents rectangle, the text area beside the indicator,
    // and not its whole width.
    for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        check(box, box->text(), box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width());
    }
    return cut;
}

// At 1024 x 768 a page wider than the pane keeps its width, and the pane scrolls it
// sideways: every caption shows whole.
TEST_F(CfgMain, APageWiderThanThePaneScrollsSidewaysAndKeepsItsCaptionsWhole)
{
    RegisterDocumentPages();
    // The page an item of the tree shows, checked where the item's model shows it.
    struct Case {
        // The combo text of the page's model. It names the case in the trace.
        const char* name;
        int model;
        const char* item;    // the tree item's text
        const char* caption; // a long caption the page holds
    };
    const Case cases[] = {
        {"Siemens Symap", 17, "КП Siemens Symap", "Низкое напряжение цепей включения ВВ"},
        {"modem", 8, "Параметры модема", "Ослабление выходного сигнала"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfmCfgMain w(RealModelOptions(c.model));
        ASSERT_TRUE(StartAt(w, 1024, 768));
        // The first device polls with Siemens Symap on COM (on the Siemens model).
        if (auto* siemens = dynamic_cast<TZumo2SiemensDoc*>(w.Controller().Document())) {
            testsupport::UseSlot(*siemens, 0, 28, 0, 0);
            w.DocTree()->RefreshTree();
        }
        // The item is found by the start of its text anywhere in the tree, since the full text can
        // carry more after that start.
        const QList<QTreeWidgetItem*> items =
            w.vtTree->findItems(c.item, Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty());
        w.vtTree->setCurrentItem(items.front());
        ASSERT_TRUE(PumpUntil([&] {
            return w.ShownFrame() && !w.ShownFrame()->findChildren<QWidget*>().isEmpty() &&
                   w.ShownFrame()->isVisible();
        }));
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QWidget* page = w.ShownFrame();

        // Shows the case's long caption is on the page, read through the text property of any
        // child widget.
        bool holds = false;
        for (QWidget* control : page->findChildren<QWidget*>())
            holds |= control->property("text").toString() == c.caption;
        EXPECT_TRUE(holds) << c.caption;
        EXPECT_EQ(CutCaptions(page), std::vector<std::string>());
        // The page fills the pane, never narrower than it needs, and the pane scrolls
        // sideways exactly while the page is wider than it.
        EXPECT_GE(page->width(), page->minimumSizeHint().width());
        // The page is never narrower than its minimum size hint or than the viewport. The sideways
        // bar shows exactly while the page is wider than the viewport.
        EXPECT_GE(page->width(), w.paParams->viewport()->width());
        QScrollBar* sideways = w.paParams->horizontalScrollBar();
        EXPECT_EQ(sideways->isVisible(), page->width() > w.paParams->viewport()->width());
        // Scrolled to its end, the pane shows the page's right edge.
        sideways->setValue(sideways->maximum());
        // After scrolling to the maximum, the page's right edge meets the viewport's right edge.
        EXPECT_EQ(page->geometry().right(), w.paParams->viewport()->rect().right());
    }
}

// A laid-out frame with one caption.
class TCaptionFrame : public TParamFrame {
public:
    // Public so the test can change the caption's text after the frame is placed.
    QLabel* caption;

protected:
    TCaptionFrame()
    {
        // The caption sits in a layout, so the frame's needed width follows the caption's text.
        auto* column = new QVBoxLayout(this);
        caption = new QLabel("Короткий", this);
        caption->setObjectName("lbCaption");
        column->addWidget(caption);
        column->addStretch(1);
    }
};

// A shown page whose caption grows wider than the pane widens with it and scrolls
// sideways; shorter again, it takes the pane's width and the scroll bar goes.
TEST_F(CfgMain, APageThatGrowsWiderThanThePaneWidensAndScrolls)
{
    TfmCfgMain w(Options());
    ASSERT_TRUE(StartAt(w, 1024, 768));
    auto* frame = MakeFrame<TCaptionFrame>();
    w.PlaceFrame(frame);
    QScrollBar* sideways = w.paParams->horizontalScrollBar();
    // With a short caption the frame takes exactly the viewport's width and no sideways bar shows.
    EXPECT_EQ(frame->width(), w.paParams->viewport()->width());
    EXPECT_FALSE(sideways->isVisible());

    // Twenty repeats of the phrase make the caption wider than the pane. The frame widens past the
    // viewport, the bar shows, and no caption is cut.
    frame->caption->setText(QString("Очень длинная подпись ").repeated(20));
    EXPECT_TRUE(PumpUntil([&] { return sideways->isVisible(); }));
    EXPECT_EQ(CutCaptions(frame), std::vector<std::string>());
    EXPECT_GT(frame->width(), w.paParams->viewport()->width());

    // With the short text back, the frame returns to the viewport's width and the bar goes.
    frame->caption->setText("Короткий");
    EXPECT_TRUE(PumpUntil([&] { return !sideways->isVisible(); }));
    EXPECT_EQ(frame->width(), w.paParams->viewport()->width());
}

TEST_F(CfgMain, AtTheFirstStartTheTreePaneShowsItsCaptionsWhole)
{
    TfmCfgMain w(Options());
    w.resize(900, 600);
    w.show();
    ASSERT_TRUE(Started(w));
    ASSERT_TRUE(PumpUntil([&] { return w.vtTree->topLevelItemCount() > 0; }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // On a first start the tree pane takes at most a third of the window's 900 pixels.
    EXPECT_LE(w.TreeWidth(), 900 / 3);
    QTreeWidgetItem* root = w.vtTree->topLevelItem(0);
    ASSERT_GT(root->childCount(), 3);
    const QFontMetrics metrics(w.vtTree->font());
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* item = root->child(i);
        // An item's text ends at its rectangle's left edge plus the icon width plus the text's
        // advance. Every child of the root must end inside the viewport.
        const int right = w.vtTree->visualItemRect(item).left() + w.vtTree->iconSize().width() +
                          metrics.horizontalAdvance(item->text(0));
        EXPECT_LT(right, w.vtTree->viewport()->width()) << item->text(0).toStdString();
    }
    // A page taller than the screen allows does scroll.
    w.PlaceFrame(Frame(5000));
    // A frame 5000 high is taller than the screen allows, so the pane shows its vertical scroll
    // bar.
    EXPECT_TRUE(PumpUntil([&] { return w.paParams->verticalScrollBar()->isVisible(); }));
}

TEST_F(CfgMain, HintsShowInPanelZero)
{
    TfmCfgMain w(Options());
    w.show();
    ASSERT_TRUE(Started(w));
    QWidget* open = w.tbFixed->widgetForAction(w.acOpen);
    ASSERT_NE(open, nullptr);
    // Entering the Open tool button shows its hint in status panel 0. Leaving it puts back the
    // ready text.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(open, &enter);
    EXPECT_EQ(w.sbStatus->PanelText(0), "Открыть файл параметров");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(open, &leave);
    EXPECT_EQ(w.sbStatus->PanelText(0), "Готов");
}

TEST_F(CfgMain, RescaleCommands)
{
    TfmCfgMain w(Options());
    // After the start-up, which widens a first start's window to its tool bars.
    ASSERT_TRUE(Started(w));
    w.resize(500, 400);
    const qreal size = w.font().pointSizeF();
    // Scaling up multiplies the size and the font by 1.2, so 500 x 400 becomes 600 x 480.
    platform::SendMessage(w.Handle(), platform::WM_SYSCOMMAND, TfmCfgMain::kScaleUp, 0);
    EXPECT_EQ(w.size(), QSize(600, 480));
    EXPECT_DOUBLE_EQ(w.font().pointSizeF(), size * 1.2);
    platform::SendMessage(w.Handle(), platform::WM_SYSCOMMAND, TfmCfgMain::kScaleDown, 0);
    // Scaling down multiplies by 0.8, not by the inverse of 1.2, so 600 x 480 becomes 480 x 384.
    EXPECT_EQ(w.size(), QSize(480, 384));
}

} // namespace

namespace {

// The board dialog's answer: OK on the row of a signature (0: no row focused), or Cancel.
std::function<platform::MsgResult(platform::FormModel&)> Board(platform::MsgResult result, uint16_t signature = 0)
{
    // The callback expects the form to be TfmBoardModif with 78 rows. A signature of 0 leaves the
    // focused row as it is. A Cancel answer keeps board 10 whatever row it focuses, and OK with no
    // row focused also gives 10.
    return [result, signature](platform::FormModel& model) {
        auto& form = dynamic_cast<TfmBoardModif&>(model);
        EXPECT_EQ(form.RowCount(), 78);
        if (signature != 0) form.SetFocusedRow(form.RowOfSignature(signature));
        return result;
    };
}

uint16_t BoardOf(TfmCfgMain& w)
{
    // 0 when the document is not a TZumo7Doc.
    auto* doc = dynamic_cast<TZumo7Doc*>(w.Controller().Document());
    return doc ? doc->BoardSignature() : 0;
}

// Every kind of page of every model, at 1024 x 768: the pages of the root's nodes and of
// the first device with its nodes show every caption whole.
TEST_F(CfgMain, EveryModelsPagesShowTheirCaptionsWholeAt1024x768)
{
    RegisterDocumentPages();
    // One window goes through every row of the model table. Each model is picked as a user picks
    // it, and its creation line is waited for.
    TfmCfgMain w(RealModelOptions(0));
    ASSERT_TRUE(StartAt(w, 1024, 768));
    for (const modeltable::Row& row : modeltable::Rows()) {
        SCOPED_TRACE(row.comboText);
        dialogs.Reset();
        // Codes 3 and 16 ask for a board, answered Cancel here. Resetting the script for each
        // model keeps answers from carrying over to the next one.
        if (row.code == 3 || row.code == 16) dialogs->PushForm(Board(platform::MsgResult::Cancel));
        const int index = w.cbTypeHUB->findData(row.code);
        ASSERT_GE(index, 0);
        w.cbTypeHUB->setCurrentIndex(index);
        emit w.cbTypeHUB->activated(index);
        ASSERT_TRUE(PumpUntil([&] {
            return HasLine(w, std::string("Создание новых настроек устройства - ") + row.comboText);
        }));
        // The Siemens model's first device polls with Siemens Symap, on COM.
        if (auto* siemens = dynamic_cast<TZumo2SiemensDoc*>(w.Controller().Document())) {
            testsupport::UseSlot(*siemens, 0, 28, 0, 0);
            w.DocTree()->RefreshTree();
        }
        const TTreeGroups& g = w.DocTree()->Tree().Groups();
        ASSERT_NE(g.Root, nullptr);
        // The pages checked are those of the root, its direct children, the first device and that
        // device's children.
        std::vector<QTreeWidgetItem*> items;
        TDocTreeView* view = w.DocTree()->View();
        QTreeWidgetItem* root = view->ItemOf(g.Root);
        items.push_back(root);
        for (int i = 0; i < root->childCount(); ++i) items.push_back(root->child(i));
        if (g.Devices && g.Devices->ChildCount() > 0) {
            QTreeWidgetItem* device = view->ItemOf(g.Devices->Child(0));
            items.push_back(device);
            for (int i = 0; i < device->childCount(); ++i) items.push_back(device->child(i));
        }
        for (QTreeWidgetItem* item : items) {
            SCOPED_TRACE(item->text(0).toStdString());
            view->setCurrentItem(item);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            QWidget* page = w.ShownFrame();
            // An item that shows no frame is skipped.
            if (!page) continue;
            EXPECT_EQ(CutCaptions(page), std::vector<std::string>());
            EXPECT_GE(page->width(), page->minimumSizeHint().width());
        }
    }
}

} // namespace

TEST_F(CfgMain, NewZumo7DocumentAsksForItsBoard)
{
    WriteFile(dir / "Mirvak.ini", "[Cfg]\r\nSelHUB=3\r\nLastParamFile=\r\n");
    TCfgMainOptions o = Options();
    o.DocumentFactory = {}; // the model table's documents
    // With SelHUB=3 and the model table, the start-up asks for a board. Answered OK on 610, the
    // root caption and the third child follow that board.
    dialogs->PushForm(Board(platform::MsgResult::OK, 610));
    TfmCfgMain w(o);
    ASSERT_TRUE(Started(w));
    ASSERT_TRUE(PumpUntil([&] { return HasLine(w, "Создание новых настроек устройства - Zumo7"); }));
    EXPECT_EQ(BoardOf(w), 610);
    TNodeTree* root = w.DocTree()->Tree().Tree().Root(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Caption(), "Zumo7-E1C20-M1");
    EXPECT_EQ(root->Child(2)->Caption(), "Modem1");

    // Each New asks again. Cancel keeps board 10 even with row 730 focused, OK on 730 gives 730,
    // and OK with no row focused gives 10.
    const std::pair<std::function<platform::MsgResult(platform::FormModel&)>, int> answers[] = {
        {Board(platform::MsgResult::Cancel, 730), 10},
        {Board(platform::MsgResult::OK, 730), 730},
        {Board(platform::MsgResult::OK), 10},
    };
    for (const auto& [answer, board] : answers) {
        dialogs->PushForm(answer);
        w.acNew->trigger();
        EXPECT_EQ(BoardOf(w), board);
    }
    // Four board forms in all: one at the start-up and one for each of the three New commands.
    const auto records = dialogs->Records();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) EXPECT_EQ(record.form, "TfmBoardModif");
}

TEST_F(CfgMain, PendingZumo7FileAtStartUpAsksForNoBoard)
{
    {
        auto file = MakeZumo7Doc();
        file->SetBoardSignature(730);
        file->ResetDefaults();
        file->SaveToFile(dir / "730.hex");
    }
    // The file saved with board 730 is named as the last parameter file, so the start-up opens it
    // instead of creating a document.
    WriteFile(dir / "Mirvak.ini", "[Cfg]\r\nSelHUB=3\r\nLastParamFile=" + (dir / "730.hex").string() + "\r\n");
    TCfgMainOptions o = Options();
    o.DocumentFactory = {};
    TfmCfgMain w(o);
    w.show();
    ASSERT_TRUE(Started(w));
    ASSERT_TRUE(PumpUntil([&] { return HasLine(w, "Открытие файла параметров - " + (dir / "730.hex").string()); }));
    EXPECT_EQ(BoardOf(w), 730);
    // The board comes from the file, so no dialog is asked, and the root caption differs from the
    // one board 610 gives.
    EXPECT_TRUE(dialogs->Records().empty());
    EXPECT_EQ(w.DocTree()->Tree().Tree().Root(0)->Caption(), "Zumo7-E1C20-M4");
}

// Every model of the model table as a user meets it: picked in the combo, its tree and
// its common page, then Save as and Open again without a question.
TEST_F(CfgMain, EveryModelBuildsItsTreeAndPageAndOpensItsOwnFile)
{
    RegisterDocumentPages();
    TfmCfgMain w(RealModelOptions(0));
    w.resize(800, 600);
    w.show();
    ASSERT_TRUE(Started(w));
    for (const modeltable::Row& row : modeltable::Rows()) {
        SCOPED_TRACE(testing::PrintToString(row));
        // Codes 3 and 16 ask for a board. Cancel gives board 10, which is checked once the
        // document exists.
        const bool zumo7 = row.code == 3 || row.code == 16;
        dialogs.Reset();
        const int index = w.cbTypeHUB->findData(row.code);
        ASSERT_GE(index, 0);
        EXPECT_EQ(w.cbTypeHUB->itemText(index).toStdString(), row.comboText);
        if (zumo7) dialogs->PushForm(Board(platform::MsgResult::Cancel)); // board 10
        w.cbTypeHUB->setCurrentIndex(index);
        emit w.cbTypeHUB->activated(index);
        ASSERT_TRUE(PumpUntil([&] {
            return HasLine(w, std::string("Создание новых настроек устройства - ") + row.comboText);
        }));
        ASSERT_NE(w.Controller().Document(), nullptr);
        EXPECT_STREQ(w.Controller().Document()->ClassName(), row.className);
        if (zumo7) {
            EXPECT_EQ(BoardOf(w), 10);
        }

        // The tree: caption, port nodes, groups and devices.
        const TTreeGroups& g = w.DocTree()->Tree().Groups();
        EXPECT_TRUE(modeltable::TreeMatchesRow(g, row));
        ASSERT_NE(g.Root, nullptr);

        // The common page with the model's event buffer.
        TDocTreeView* view = w.DocTree()->View();
        view->setCurrentItem(view->ItemOf(g.Root));
        ASSERT_TRUE(PumpUntil([&] { return w.ShownFrame() && w.ShownFrame()->objectName() == "frCommon"; }));
        auto* common = dynamic_cast<TfrCommon*>(w.ShownFrame());
        ASSERT_NE(common, nullptr);
        // The buffer group's title states the model's event capacity from its table row.
        EXPECT_EQ(common->gbBuffer->title().toStdString(),
                  "Буфер архива событий (макс. " + std::to_string(row.capacity) + " событий)");

        // Save as, then Open: no question, and the caption names the file.
        const std::string saved = (dir / ("model" + std::to_string(row.code) + ".hex")).string();
        // The name is given without an extension, and the file written ends in .hex. Opening it
        // again must give the same document class and root caption.
        dialogs->PushFile((dir / ("model" + std::to_string(row.code))).string(), 1);
        w.acSaveAs->trigger();
        EXPECT_TRUE(std::filesystem::is_regular_file(saved));
        EXPECT_EQ(w.windowTitle().toStdString(), "Mirvak - " + saved);
        dialogs->PushFile(saved);
        w.acOpen->trigger();
        EXPECT_TRUE(PumpUntil([&] { return HasLine(w, "Открытие файла параметров - " + saved); }));
        EXPECT_FALSE(HasLine(w, "Ошибка открытия файла настроек - "));
        EXPECT_EQ(w.windowTitle().toStdString(), "Mirvak - " + saved);
        ASSERT_NE(w.Controller().Document(), nullptr);
        EXPECT_STREQ(w.Controller().Document()->ClassName(), row.className);
        ASSERT_NE(w.DocTree()->Tree().Groups().Root, nullptr);
        EXPECT_EQ(w.DocTree()->Tree().Groups().Root->Caption(), row.caption);
        // No message box is asked at any point in the model's round, from the pick to the
        // reopening.
        for (const auto& record : dialogs->Records())
            EXPECT_NE(record.kind, platform::DialogKind::MessageBox) << record.box.text;
    }
}
