// The commodities network: the text field's shortcut chain, priorities,
// activation, translation, diverts, deletion and the sent messages.
#include "commodities/commodities.h"
#include "devices/inputfeed.h"
#include "keymap/keymap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds small trees of objects below brokers, feeds key events in and checks where they come out:
// surviving events reach the recording sink, and copies made by a sender arrive at the message
// port. The Network fixture owns port, sink and brokers and requires the count of live objects,
// which includes undisposed messages, to be zero before and after each test. Ordered adds custom
// objects that each append a letter to a shared string, so the order in which objects ran can be
// compared as text.
constexpr UWORD RCMD = IEQUALIFIER_RCOMMAND;
constexpr UWORD LS = IEQUALIFIER_LSHIFT;

NewBroker Broker(BYTE pri)
{
    NewBroker nb{};
    nb.nb_Version = NB_VERSION;
    nb.nb_Name = "test";
    nb.nb_Title = "test";
    nb.nb_Descr = "test";
    nb.nb_Pri = pri;
    return nb;
}

struct Sink {
    std::vector<InputEvent> events;
};

void RecordSink(InputEvent *ev, APTR data)
{
    // Stores a copy, because the test looks at the event after the feed has returned. The
    // ie_NextEvent link is copied too and should not be followed later.
    static_cast<Sink *>(data)->events.push_back(*ev);
}

class Network : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Catches objects left behind by an earlier test before they can distort the counts of
        // this one.
        ASSERT_EQ(CxLiveObjects(), 0u);
        port_ = static_cast<MsgPort *>(AllocSysObject(ASOT_PORT, nullptr));
        ASSERT_NE(port_, nullptr);
        // Clears what the feed remembers of earlier keys, so a dead key from another test cannot
        // change how a key is mapped here.
        InputFeedReset();
        CxSetInputSink(RecordSink, &sink_);
    }
    // The order matters: the sink is unhooked first, messages are disposed of while their port
    // still exists, and the brokers take their attached objects with them. Loose objects are not
    // covered, so a test must delete its own or the final count fails.
    void TearDown() override
    {
        CxSetInputSink(nullptr, nullptr);
        while (Message *m = GetMsg(port_))
            DisposeCxMsg(reinterpret_cast<CxMsg *>(m));
        for (CxObj *b : brokers_)
            DeleteCxObjAll(b);
        FreeSysObject(ASOT_PORT, port_);
        EXPECT_EQ(CxLiveObjects(), 0u);
    }
    CxObj *NewBrokerObj(BYTE pri, bool active = true)
    {
        NewBroker nb = Broker(pri);
        LONG err = -1;
        CxObj *b = CxBroker(&nb, &err);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(err, CBERR_OK);
        // A new broker is inactive, and events would pass it by without this call.
        if (active)
            ActivateCxObj(b, TRUE);
        // TearDown deletes whatever is listed here, so a test that deletes its broker itself has
        // to take it off the list.
        brokers_.push_back(b);
        return b;
    }
    // Empties the port and hands the messages to the caller, who must dispose of or reply to each
    // one.
    std::vector<CxMsg *> Received()
    {
        std::vector<CxMsg *> got;
        while (Message *m = GetMsg(port_))
            got.push_back(reinterpret_cast<CxMsg *>(m));
        return got;
    }

    MsgPort *port_ = nullptr;
    Sink sink_;
    std::vector<CxObj *> brokers_;
};

// The text field's filter: Right-Amiga key presses other than the
// Right-Amiga key itself go down the filter's own list.
void RightAmigaFilter(CxMsg *msg, CxObj *object)
{
    if (CxMsgType(msg) != CXM_IEVENT)
        return;
    // Valid only after the type check above, since only an input event message carries an
    // InputEvent as its data.
    auto *ev = static_cast<InputEvent *>(CxMsgData(msg));
    // Passing the filter as both head and return object sends the message through the filter's own
    // list and then on to whatever follows the filter, unless something in that list removes it.
    if (ev->ie_Class == IECLASS_RAWKEY && (ev->ie_Qualifier & IEQUALIFIER_RCOMMAND) &&
        !(ev->ie_Code & IECODE_UP_PREFIX) && ev->ie_Code != RAWKEY_RAMIGA)
        DivertCxMsg(msg, object, object);
}

TEST_F(Network, DivertedShortcutsReachThePortAndNotTheSink)
{
    CxObj *broker = NewBrokerObj(0);
    CxObj *filter = CxCustom(RightAmigaFilter, 0x1234);
    AttachCxObj(broker, filter);
    // The sender has to come before the translator: it copies the event to the port, and the null
    // translator then removes the original, so the sink does not see it.
    AttachCxObj(filter, CxSender(port_, 77));
    AttachCxObj(filter, CxTranslate(nullptr));
    // Broker, filter, sender and translator.
    EXPECT_EQ(CxLiveObjects(), 4u);

    struct {
        UWORD code, qual;
        bool diverted;
        const char *mapped;
    } cases[] = {
        {0x32, RCMD, true, "x"},
        {0x31, RCMD | LS, true, "Z"},
        {0x32 | IECODE_UP_PREFIX, RCMD, false, ""},  // releases go on
        {RAWKEY_RAMIGA, RCMD, false, ""},            // the qualifier key itself
        {0x32, 0, false, "x"},
        {0x32, IEQUALIFIER_LCOMMAND, false, "x"},
    };
    for (const auto &c : cases) {
        sink_.events.clear();
        // The return value tells whether the event was still there at the end of the network.
        bool survived = InputFeedKey(c.code, c.qual);
        std::vector<CxMsg *> got = Received();
        if (c.diverted) {
            EXPECT_FALSE(survived) << c.code;
            EXPECT_TRUE(sink_.events.empty()) << c.code;
            ASSERT_EQ(got.size(), 1u) << c.code;
            EXPECT_EQ(CxMsgID(got[0]), 77u);
            EXPECT_EQ(CxMsgType(got[0]), CXM_IEVENT);
            auto *ev = static_cast<InputEvent *>(CxMsgData(got[0]));
            EXPECT_EQ(ev->ie_Code, c.code);
            // The sent copy keeps the qualifier, so the receiver can still tell which shortcut was
            // pressed.
            EXPECT_EQ(ev->ie_Qualifier, c.qual);
            char buf[4];
            WORD n = MapRawKey(ev, buf, sizeof(buf), nullptr);
            // A key that maps to nothing, or a failure, may give zero or less, which counts as an
            // empty string here.
            EXPECT_EQ(std::string(buf, n > 0 ? n : 0), c.mapped);
        } else {
            EXPECT_TRUE(survived) << c.code;
            EXPECT_TRUE(got.empty()) << c.code;
            ASSERT_EQ(sink_.events.size(), 1u) << c.code;
            EXPECT_EQ(sink_.events[0].ie_Code, c.code);
            EXPECT_EQ(sink_.events[0].ie_Qualifier, c.qual);
        }
        for (CxMsg *m : got)
            DisposeCxMsg(m);
    }

    // Deactivating the filter lets the shortcuts through to the sink.
    EXPECT_EQ(ActivateCxObj(filter, FALSE), 1);
    sink_.events.clear();
    EXPECT_TRUE(InputFeedKey(0x32, RCMD));
    EXPECT_EQ(sink_.events.size(), 1u);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Network, ASentCopyKeepsItsOwnDeadKeyBytes)
{
    CxObj *broker = NewBrokerObj(0);
    CxObj *filter = CxCustom(RightAmigaFilter, 0);
    AttachCxObj(broker, filter);
    AttachCxObj(filter, CxSender(port_, 1));
    AttachCxObj(filter, CxTranslate(nullptr));

    // Alt+f reaches the sink; Right-Amiga+e is diverted. The copy fetched
    // after the feed returned still knows the dead key before it.
    InputFeedKeyPress(0x23, IEQUALIFIER_LALT);
    // The copy is taken during this call, when the dead key is still the previous key. It has to
    // carry that along, since it is mapped only after one more key was fed.
    InputFeedKeyPress(0x12, RCMD);
    InputFeedKeyPress(0x20, 0);  // the feed's own record moves on meanwhile
    std::vector<CxMsg *> got = Received();
    ASSERT_EQ(got.size(), 1u);
    char buf[4];
    ASSERT_EQ(MapRawKey(static_cast<InputEvent *>(CxMsgData(got[0])), buf, sizeof(buf), nullptr), 1);
    // 0xE9 is e with an acute accent in Latin-1, so the dead key did combine with the letter. The
    // cast is needed because a plain char may be signed and would then compare as negative.
    EXPECT_EQ(static_cast<UBYTE>(buf[0]), 0xE9);
    DisposeCxMsg(got[0]);
}

struct Trace {
    std::string order;
};

// The customs' shared record: which object ran, by the letter it was made for.
Trace *g_trace;
// Global because a custom function receives only the message and its object and has no way to
// reach the fixture.
std::vector<std::pair<CxObj *, char>> *g_letters;

void Letter(CxMsg *, CxObj *object)
{
    // Matches by address, so an object without an entry runs without leaving a trace.
    for (auto &[obj, ch] : *g_letters)
        if (obj == object)
            g_trace->order += ch;
}

class Ordered : public Network {
protected:
    void SetUp() override
    {
        // Runs the base set-up first, so that the globals are set only over a working network.
        Network::SetUp();
        g_trace = &trace_;
        g_letters = &letters_;
    }
    void TearDown() override
    {
        // Cleared before the base deletes the brokers, as both globals point into this fixture.
        g_trace = nullptr;
        g_letters = nullptr;
        Network::TearDown();
    }
    // Makes a custom and registers its letter, but does not attach it. The caller must put it
    // below a broker or delete it.
    CxObj *Custom(char ch, CxCustomFunc func = Letter)
    {
        CxObj *o = CxCustom(func, static_cast<IPTR>(ch));
        letters_.push_back({o, ch});
        return o;
    }
    std::string Feed()
    {
        // Starts each feed with an empty string, so the result covers this one key press only.
        trace_.order.clear();
        InputFeedKey(0x20, 0);
        return trace_.order;
    }
    Trace trace_;
    std::vector<std::pair<CxObj *, char>> letters_;
};

TEST_F(Ordered, BrokersRunByPriorityThenInCreationOrder)
{
    CxObj *low = NewBrokerObj(-5);
    CxObj *mid1 = NewBrokerObj(0);
    CxObj *high = NewBrokerObj(10);
    CxObj *mid2 = NewBrokerObj(0);
    AttachCxObj(low, Custom('l'));
    AttachCxObj(mid1, Custom('1'));
    AttachCxObj(mid1, Custom('a'));  // objects of one broker in order
    AttachCxObj(high, Custom('h'));
    AttachCxObj(mid2, Custom('2'));
    // Priority 10 gives h; the two brokers at 0 follow in creation order, the first with both its
    // objects 1 and a, then 2; priority -5 comes last with l.
    EXPECT_EQ(Feed(), "h1a2l");

    // An inactive broker is passed by; it can be switched back on.
    EXPECT_EQ(ActivateCxObj(mid1, FALSE), 1);
    EXPECT_EQ(Feed(), "h2l");
    // Returns 0 this time, because the broker was inactive before the call.
    EXPECT_EQ(ActivateCxObj(mid1, TRUE), 0);
    EXPECT_EQ(Feed(), "h1a2l");

    // A higher broker that removes the event ends it for the lower ones.
    AttachCxObj(high, CxTranslate(nullptr));
    sink_.events.clear();
    // The custom h was attached before the translator, so it still runs; everything of lower
    // priority misses the event.
    EXPECT_EQ(Feed(), "h");
    EXPECT_TRUE(sink_.events.empty());
}

TEST_F(Ordered, NewBrokersStartInactive)
{
    CxObj *b = NewBrokerObj(0, false);
    AttachCxObj(b, Custom('x'));
    EXPECT_EQ(Feed(), "");
    // An inactive broker does not hold the event back; it reaches the sink unchanged.
    EXPECT_EQ(sink_.events.size(), 1u);
    ActivateCxObj(b, TRUE);
    EXPECT_EQ(Feed(), "x");
}

// Diverts to the head given, returning after the return object.
CxObj *g_divertHead;
CxObj *g_divertReturn;

void Diverter(CxMsg *msg, CxObj *object)
{
    Letter(msg, object);
    // Both globals are read at each call, so a test can choose another route between two feeds
    // without rebuilding its objects.
    DivertCxMsg(msg, g_divertHead, g_divertReturn);
}

TEST_F(Ordered, DivertRunsTheHeadsListThenGoesOnAfterTheReturnObject)
{
    // broker: D(diverts) b c e     loose head H: h1 h2
    CxObj *broker = NewBrokerObj(0);
    CxObj *d = Custom('D', Diverter);
    CxObj *c = Custom('c');
    AttachCxObj(broker, d);
    AttachCxObj(broker, Custom('b'));
    AttachCxObj(broker, c);
    AttachCxObj(broker, Custom('e'));
    CxObj *head = Custom('H');  // not in any list; its own list is what runs
    AttachCxObj(head, Custom('1'));
    AttachCxObj(head, Custom('2'));

    g_divertHead = head;
    g_divertReturn = d;  // back where it was
    // D diverts into the list of H, which gives 1 and 2, and the event returns after D to b, c and
    // e. H leaves no letter, because a head's list runs but its own function does not.
    EXPECT_EQ(Feed(), "D12bce");
    g_divertReturn = c;  // skips b and c
    // Returning after c leaves only e of the broker's list.
    EXPECT_EQ(Feed(), "D12e");

    // A custom's own list runs only when diverted to it.
    AttachCxObj(c, Custom('n'));
    EXPECT_EQ(Feed(), "D12e");
    g_divertHead = c;
    g_divertReturn = d;
    // The list of c runs as the diversion, giving n, and the event resumes after D. When c then
    // has its regular turn, n does not run a second time.
    EXPECT_EQ(Feed(), "Dnbce");
    // This head was never attached to a broker, so TearDown would not reach it or its two objects.
    DeleteCxObjAll(head);
}

void DeleteSelf(CxMsg *msg, CxObj *object)
{
    Letter(msg, object);
    // Deletes the object together with its list while the network is still delivering to it, so
    // the memory must stay valid until the event has moved on.
    DeleteCxObjAll(object);
}

TEST_F(Ordered, ObjectsDeletedWhileTheyRunAreFreedAfterwards)
{
    CxObj *broker = NewBrokerObj(0);
    CxObj *d = Custom('d', DeleteSelf);
    AttachCxObj(broker, d);
    AttachCxObj(d, Custom('x'));
    AttachCxObj(broker, Custom('a'));
    EXPECT_EQ(CxLiveObjects(), 4u);
    // From here only d has a letter; the other objects run silently, and the live count has to
    // tell what became of them.
    letters_.clear();
    letters_.push_back({d, 'd'});
    EXPECT_EQ(Feed(), "d");
    // The object d and the x attached to it are gone by the time the feed returns.
    EXPECT_EQ(CxLiveObjects(), 2u);  // the broker and 'a' (now unnamed)
    EXPECT_EQ(Feed(), "");
}

TEST_F(Network, TranslatorReplacesTheEventAndKeepsTheChainLink)
{
    CxObj *broker = NewBrokerObj(0);
    InputEvent replacement{};
    replacement.ie_Class = IECLASS_RAWKEY;
    replacement.ie_Code = 0x21;
    replacement.ie_Qualifier = LS;
    InputEvent *bogus = reinterpret_cast<InputEvent *>(&replacement);
    // The replacement links to itself, so a link copied over by mistake would turn the fed event's
    // chain into a loop.
    replacement.ie_NextEvent = bogus;  // must not leak into the fed event
    AttachCxObj(broker, CxTranslate(&replacement));

    InputEvent next{};
    InputEvent ev{};
    ev.ie_Class = IECLASS_RAWKEY;
    ev.ie_Code = 0x20;
    ev.ie_NextEvent = &next;
    // Fed directly and not through InputFeedKey, because the test must look at its own event
    // afterwards: the translation changes it in place.
    EXPECT_TRUE(CxFeedInputEvent(&ev));
    EXPECT_EQ(ev.ie_Code, 0x21);
    EXPECT_EQ(ev.ie_Qualifier, LS);
    // Everything but the link is replaced; losing it would cut off the events that follow in the
    // same chain.
    EXPECT_EQ(ev.ie_NextEvent, &next);
    ASSERT_EQ(sink_.events.size(), 1u);
    EXPECT_EQ(sink_.events[0].ie_Code, 0x21);
}

TEST_F(Network, DeletingChainsLeavesNothing)
{
    // DeleteCxObjAll takes the whole tree.
    CxObj *top = CxCustom(RightAmigaFilter, 0);
    CxObj *mid = CxCustom(RightAmigaFilter, 0);
    AttachCxObj(top, mid);
    AttachCxObj(mid, CxSender(port_, 1));
    AttachCxObj(top, CxTranslate(nullptr));
    EXPECT_EQ(CxLiveObjects(), 4u);
    DeleteCxObjAll(top);
    EXPECT_EQ(CxLiveObjects(), 0u);

    // DeleteCxObj leaves what was attached loose; it can be attached again.
    CxObj *broker = NewBrokerObj(0);
    CxObj *filter = CxCustom(RightAmigaFilter, 0);
    CxObj *sender = CxSender(port_, 5);
    AttachCxObj(broker, filter);
    AttachCxObj(filter, sender);
    DeleteCxObj(filter);
    // The broker and the sender remain. The sender is now loose and would count as left behind if
    // it were not attached again.
    EXPECT_EQ(CxLiveObjects(), 2u);
    AttachCxObj(broker, sender);
    InputFeedKey(0x20, 0);
    std::vector<CxMsg *> got = Received();
    ASSERT_EQ(got.size(), 1u);
    // The identifier 5 shows that the message came from the sender that outlived its filter.
    EXPECT_EQ(CxMsgID(got[0]), 5u);
    DisposeCxMsg(got[0]);

    // A chain whose head could not be made leaves nothing behind.
    CxObj *orphan = CxSender(port_, 6);
    AttachCxObj(orphan, CxTranslate(nullptr));
    AttachCxObj(nullptr, orphan);
    // Attaching to a null head deletes the object along with its list, so the count drops from
    // four back to the broker and its first sender.
    EXPECT_EQ(CxLiveObjects(), 2u);
    AttachCxObj(broker, nullptr);
    EXPECT_EQ(CxLiveObjects(), 2u);

    // A broker deleted with its list: its objects go too.
    DeleteCxObjAll(broker);
    // Without this TearDown would delete the same broker a second time.
    brokers_.clear();
    EXPECT_EQ(CxLiveObjects(), 0u);
}

TEST_F(Network, SentCopiesAreCountedUntilDisposedOrReplied)
{
    CxObj *broker = NewBrokerObj(0);
    AttachCxObj(broker, CxSender(port_, 9));
    InputFeedKey(0x20, 0);
    InputFeedKey(0x21, 0);
    EXPECT_EQ(MsgPortQueued(port_), 2u);
    // Two objects, broker and sender, plus two messages that nobody has disposed of yet.
    EXPECT_EQ(CxLiveObjects(), 4u);
    std::vector<CxMsg *> got = Received();
    ASSERT_EQ(got.size(), 2u);
    DisposeCxMsg(got[0]);
    EXPECT_EQ(CxLiveObjects(), 3u);
    // Replying to a sent copy releases it just as disposing does, so a receiver must do one or the
    // other and not both.
    ReplyMsg(reinterpret_cast<Message *>(got[1]));
    EXPECT_EQ(CxLiveObjects(), 2u);
}

TEST(CxBroker, RejectsAWrongVersion)
{
    NewBroker nb = Broker(0);
    nb.nb_Version = NB_VERSION + 1;
    LONG err = 0;
    EXPECT_EQ(CxBroker(&nb, &err), nullptr);
    EXPECT_EQ(err, CBERR_VERSION);
    // A null description is refused as well and leaves no object behind.
    EXPECT_EQ(CxBroker(nullptr, &err), nullptr);
    EXPECT_EQ(CxLiveObjects(), 0u);
}

TEST(CommoditiesLibrary, OpensByNameWithItsMainInterface)
{
    CommoditiesLibraryInstall();
    // The second call checks that installing twice does no harm.
    CommoditiesLibraryInstall();
    Library *base = OpenLibrary(COMMODITIESNAME, 0);
    ASSERT_NE(base, nullptr);
    auto *cx = GetInterfaceAs<ICommodities>(base, "main", 1);
    ASSERT_NE(cx, nullptr);
    CxObj *o = cx->CxCustom(cx, RightAmigaFilter, 42);
    EXPECT_EQ(CxObjType(o), CX_CUSTOM);
    // The result 1 shows that a custom starts out active, unlike a broker.
    EXPECT_EQ(cx->ActivateCxObj(cx, o, FALSE), 1);
    cx->DeleteCxObjAll(cx, o);
    EXPECT_EQ(CxLiveObjects(), 0u);
    // The interface is given back before the library that it was obtained from is closed.
    DropInterface(reinterpret_cast<Interface *>(cx));
    CloseLibrary(base);
}

}  // namespace
