// The command history of one page: stacks, order, history modes, deletion, readable-page query.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "commands/CommandProcessor.h"
#include "vl/html.h"
#include "vl/text.h"

namespace {

using Log = std::vector<std::wstring>;

// Writes its name into the page's body on Execute and takes it out again on Undo.
class MarkCommand : public ICommand {
 public:
  // The log is borrowed and must outlive the command, because the destructor writes to it too. The
  // document is held by the context.
  MarkCommand(std::wstring name, IHTMLDocument2* document, Log* log, std::uint32_t mode = kKeepInHistory)
      : name_(std::move(name)), log_(log) {
    historyMode = mode;
    context.document = document;
  }
  ~MarkCommand() override { log_->push_back(L"~" + name_); }
  void Execute() override {
    Body()->put_title(Title() + name_);
    log_->push_back(L"do " + name_);
  }
  void Undo() override {
    std::wstring t = Title();
    // Cuts off as many characters as the name has without looking at them, so the title only comes
    // back right when commands are undone in reverse: AB without B is A. A title shorter than the
    // name is left as it is.
    if (t.size() >= name_.size()) t.resize(t.size() - name_.size());
    Body()->put_title(t);
    log_->push_back(L"undo " + name_);
  }
  std::wstring GetName() override { return name_; }

 private:
  ComPtr<IHTMLElement> Body() {
    ComPtr<IHTMLElement> body;
    context.document->get_body(body.put());
    return body;
  }
  std::wstring Title() {
    std::wstring t;
    Body()->get_title(&t);
    return t;
  }
  std::wstring name_;
  Log* log_;
};

class ProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(vl::CreateHtmlDocument("<body></body>", L"about:blank", "", doc_.put()), S_OK); }
  // The caller passes the pointer to a processor, which deletes it; the ~ entries in the log show
  // when.
  MarkCommand* Make(const wchar_t* name, std::uint32_t mode = ICommand::kKeepInHistory) {
    return new MarkCommand(name, doc_.get(), &log_, mode);
  }
  std::wstring Page() {
    ComPtr<IHTMLElement> body;
    doc_->get_body(body.put());
    std::wstring t;
    body->get_title(&t);
    return t;
  }
  ComPtr<IHTMLDocument2> doc_;
  Log log_;
};

TEST_F(ProcessorTest, EmptyStacksChangeNothing) {
  CommandProcessor p;
  p.Undo();
  p.Redo();
  EXPECT_FALSE(p.CanUndo());
  EXPECT_FALSE(p.CanRedo());
  EXPECT_EQ(p.PeekUndo(), nullptr);
  EXPECT_EQ(p.PeekRedo(), nullptr);
  EXPECT_TRUE(log_.empty());
}

TEST_F(ProcessorTest, ANewCommandForgetsWhatCouldBeRedone) {
  CommandProcessor p;
  p.Do(Make(L"A"));
  p.Undo();
  p.Do(Make(L"B"));
  EXPECT_FALSE(p.CanRedo());
  p.Redo();
  EXPECT_EQ(Page(), L"B");
  // A is deleted only after B has run, so the redo stack is still there during Execute.
  EXPECT_EQ(log_, (Log{L"do A", L"undo A", L"do B", L"~A"}));
}

TEST_F(ProcessorTest, RedoRunsTheMostRecentlyUndoneFirst) {
  CommandProcessor p;
  ICommand* a = Make(L"A");
  ICommand* b = Make(L"B");
  p.Do(a);
  p.Do(b);
  p.Undo();
  p.Undo();
  EXPECT_EQ(Page(), L"");
  // B was undone first and A last, so A is on top and redo goes forward again in the original
  // order.
  EXPECT_EQ(p.PeekRedo(), a);
  p.Redo();
  EXPECT_EQ(Page(), L"A");
  EXPECT_EQ(p.PeekRedo(), b);
  EXPECT_EQ(p.PeekUndo(), a);
  p.Redo();
  EXPECT_EQ(Page(), L"AB");
  EXPECT_FALSE(p.CanRedo());
  EXPECT_EQ(p.PeekUndo(), b);
}

TEST_F(ProcessorTest, HistoryModesDecideWhatIsKept) {
  CommandProcessor p;
  p.Do(Make(L"A"));
  p.Do(Make(L"B"));
  p.Undo();
  // At this point A can be undone and B redone. N runs and is deleted at once, then B is dropped
  // from the redo stack, while A stays undoable. The page keeps the N, which no undo will take
  // out.
  p.Do(Make(L"N", ICommand::kDeleteAtOnce));
  EXPECT_EQ(Page(), L"AN");
  EXPECT_EQ(p.PeekUndo()->GetName(), L"A");
  // C runs before the history is cleared: A goes first, then C itself.
  p.Do(Make(L"C", ICommand::kClearHistory));
  EXPECT_EQ(Page(), L"ANC");
  EXPECT_FALSE(p.CanUndo());
  EXPECT_FALSE(p.CanRedo());
  EXPECT_EQ(log_, (Log{L"do A", L"do B", L"undo B", L"do N", L"~N", L"~B", L"do C", L"~A", L"~C"}));
}

TEST_F(ProcessorTest, DestroyingDeletesTheUndoStackFirstMostRecentFirst) {
  {
    CommandProcessor p;
    p.Do(Make(L"A"));
    p.Do(Make(L"B"));
    p.Do(Make(L"C"));
    p.Do(Make(L"D"));
    p.Undo();
    p.Undo();
    // Undoing D and then C left A, B to undo and C on top of D to redo. Clearing the log leaves
    // just the destructor's entries: B, A from the top of one stack, then C, D from the top of the
    // other.
    log_.clear();
  }
  EXPECT_EQ(log_, (Log{L"~B", L"~A", L"~C", L"~D"}));
}

TEST_F(ProcessorTest, ReadablePageFollowsTheUndoStackAndComparesNamesExactly) {
  struct Case {
    const wchar_t* name;
    bool readable;
  } cases[] = {{L"Grab", true},     {L"GrabLinks", true}, {L"Isolate", true},
               {L"isolate", false}, {L"Grab ", false},    {L"Delete", false}};
  for (const Case& c : cases) {
    CommandProcessor p;
    // FontSize stays on the undo stack after the Undo below, so the last check runs on a history
    // that is not empty: the undone command no longer counts, and FontSize never did.
    p.Do(Make(L"FontSize"));
    p.Do(Make(c.name));
    EXPECT_EQ(p.HasReadablePage(), c.readable) << vl::ToUtf8(c.name);
    p.Undo();
    EXPECT_FALSE(p.HasReadablePage()) << vl::ToUtf8(c.name);
  }
}

}  // namespace
