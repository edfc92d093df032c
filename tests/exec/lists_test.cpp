// Lists: ordering, removal and walking, on both list kinds.
#include "exec/exec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One node to enqueue. BYTE is signed here, so priorities run from -128 to 127.
struct Item {
    const char *name;
    BYTE pri;
};

// A list of up to 16 nodes that can be read back as a string of names.
class ListFixture : public ::testing::Test {
protected:
    // An empty list's header points into itself, so it has to be set up in place before any other
    // call, and a list must not be copied.
    void SetUp() override { NewList(&list); }

    // Takes the next slot of the fixture's array. Removing a node from the list does not give its
    // slot back, so a test can make 16 in all. Only the pointer to the name is kept, so the string
    // must outlive the node.
    Node *Make(const char *name, BYTE pri = 0)
    {
        Node *n = &nodes[used++];
        n->ln_Name = const_cast<char *>(name);
        n->ln_Pri = pri;
        n->ln_Type = NT_USER;
        return n;
    }

    // Walks forwards with GetHead/GetSucc and backwards through the links,
    // so a broken back link shows up as well.
    std::string Order()
    {
        std::string forward, backward;
        // Each node needs a name here: a null ln_Name cannot be appended to a string.
        for (Node *n = GetHead(&list); n; n = GetSucc(n))
            forward += n->ln_Name;
        // The walk ends at the header, whose lh_Tail/lh_Head part acts as a node without a
        // predecessor. Inserting each name at the front makes the result read from head to tail,
        // like the forward one.
        for (Node *n = list.lh_TailPred; n->ln_Pred; n = n->ln_Pred)
            backward.insert(0, n->ln_Name);
        EXPECT_EQ(forward, backward) << "forward and back links disagree";
        // This field is the null link that ends the forward walk; a list operation that overwrote
        // it would send walkers past the end.
        EXPECT_EQ(list.lh_Tail, nullptr);
        return forward;
    }

    List list;
    Node nodes[16] = {};
    int used = 0;
};

struct EnqueueCase {
    const char *label;
    std::vector<Item> items;
    const char *expected;
};

class EnqueueOrder : public ListFixture, public ::testing::WithParamInterface<EnqueueCase> {};

TEST_P(EnqueueOrder, HighestFirstAndFifoAmongEquals)
{
    // A new node goes behind those of equal priority. For "equals_after_higher" the list grows as
    // a, ha, hab, hiab, hiabc.
    for (const Item &it : GetParam().items)
        Enqueue(&list, Make(it.name, it.pri));
    EXPECT_EQ(Order(), GetParam().expected);
}

// The "negative" case catches priorities compared as unsigned: -5 and -128 would then count as 251
// and 128, and the order would be "acdb" instead of "dbac".
INSTANTIATE_TEST_SUITE_P(
    Lists, EnqueueOrder,
    ::testing::Values(EnqueueCase{"single", {{"a", 0}}, "a"},
                      EnqueueCase{"ascending", {{"a", 1}, {"b", 2}, {"c", 3}}, "cba"},
                      EnqueueCase{"descending", {{"a", 3}, {"b", 2}, {"c", 1}}, "abc"},
                      EnqueueCase{"equal", {{"a", 5}, {"b", 5}, {"c", 5}}, "abc"},
                      EnqueueCase{"negative", {{"a", -5}, {"b", 0}, {"c", -128}, {"d", 127}}, "dbac"},
                      EnqueueCase{"equals_after_higher", {{"a", 0}, {"h", 9}, {"b", 0}, {"i", 9}, {"c", 0}}, "hiabc"},
                      EnqueueCase{"middle", {{"a", 10}, {"c", -10}, {"b", 0}, {"d", 0}}, "abdc"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ListFixture, EmptyListHasNoHeadAndNothingToRemove)
{
    EXPECT_TRUE(IsListEmpty(&list));
    EXPECT_EQ(GetHead(&list), nullptr);
    EXPECT_EQ(RemHead(&list), nullptr);
    EXPECT_EQ(RemTail(&list), nullptr);
    EXPECT_EQ(FindName(&list, "a"), nullptr);
    EXPECT_TRUE(IsListEmpty(&list)) << "removing from an empty list changed it";
    EXPECT_EQ(Order(), "");
}

TEST_F(ListFixture, AddRemoveAndInsertKeepBothDirections)
{
    Node *a = Make("a"), *b = Make("b"), *c = Make("c"), *d = Make("d");
    AddTail(&list, b);
    AddHead(&list, a);
    AddTail(&list, d);
    // The last argument is the node to insert behind, so c lands between b and d.
    Insert(&list, c, b);
    EXPECT_EQ(Order(), "abcd");

    Remove(c);  // from the middle
    EXPECT_EQ(Order(), "abd");
    Insert(&list, c, d);  // after the last node
    EXPECT_EQ(Order(), "abdc");
    Node *e = Make("e");
    Insert(&list, e, nullptr);  // no predecessor: the head
    EXPECT_EQ(Order(), "eabdc");

    EXPECT_EQ(RemHead(&list), e);
    // c was inserted behind the last node d, so this also shows that Insert moved the list's tail
    // link.
    EXPECT_EQ(RemTail(&list), c);
    EXPECT_EQ(Order(), "abd");
    Remove(a);
    Remove(d);
    EXPECT_EQ(Order(), "b");
    EXPECT_EQ(GetSucc(b), nullptr);
    Remove(b);
    EXPECT_TRUE(IsListEmpty(&list));
    EXPECT_EQ(GetHead(&list), nullptr);
}

TEST_F(ListFixture, FindNameFindsTheFirstMatch)
{
    Node *x1 = Make("x"), *y = Make("y"), *x2 = Make("x");
    AddTail(&list, x1);
    AddTail(&list, y);
    AddTail(&list, x2);
    EXPECT_EQ(FindName(&list, "x"), x1);
    EXPECT_EQ(FindName(&list, "y"), y);
    EXPECT_EQ(FindName(&list, "z"), nullptr);
    // Continuing the search from a found node, the usual way to get them all.
    EXPECT_EQ(FindName(reinterpret_cast<List *>(x1), "x"), x2);
    // A node without a name must be stepped over, not compared. Order() is not called after this,
    // as it needs names.
    Node *unnamed = Make(nullptr);
    AddHead(&list, unnamed);
    EXPECT_EQ(FindName(&list, "x"), x1);
}

TEST(MinLists, FifoAndRemoval)
{
    MinList list;
    NewMinList(&list);
    EXPECT_TRUE(IsMinListEmpty(&list));
    EXPECT_EQ(RemHeadMinList(&list), nullptr);

    MinNode n[4];
    for (MinNode &m : n)
        AddTailMinList(&list, &m);
    EXPECT_FALSE(IsMinListEmpty(&list));
    // Taken from the middle, so the next two heads must be n[0] and n[2]. n[3] is then removed as
    // the only node left, which has to bring back the empty state.
    RemoveMinNode(&n[1]);
    EXPECT_EQ(RemHeadMinList(&list), &n[0]);
    EXPECT_EQ(RemHeadMinList(&list), &n[2]);
    RemoveMinNode(&n[3]);
    EXPECT_TRUE(IsMinListEmpty(&list));
    EXPECT_EQ(RemHeadMinList(&list), nullptr);
    EXPECT_EQ(list.mlh_Tail, nullptr);
}

}  // namespace
