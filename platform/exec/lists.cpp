// exec lists: doubly linked with two sentinel nodes that overlap in the list
// header. The head sentinel is {lh_Head, lh_Tail} and the tail sentinel
// {lh_Tail, lh_TailPred}; lh_Tail is always NULL, so a node whose successor
// is NULL is the tail sentinel and no operation needs a special case for the
// ends. Only the two link words of a sentinel are ever touched, which is why
// the work is done on MinNode: it has exactly those two words.
#include "exec/exec.h"

#include <cstring>

namespace {

MinNode *HeadSentinel(MinList *list) { return reinterpret_cast<MinNode *>(&list->mlh_Head); }
MinNode *TailSentinel(MinList *list) { return reinterpret_cast<MinNode *>(&list->mlh_Tail); }
MinList *AsMin(List *list) { return reinterpret_cast<MinList *>(list); }
const MinList *AsMin(const List *list) { return reinterpret_cast<const MinList *>(list); }
MinNode *AsMin(Node *node) { return reinterpret_cast<MinNode *>(node); }

void InsertAfter(MinNode *pred, MinNode *node)
{
    MinNode *succ = pred->mln_Succ;
    node->mln_Succ = succ;
    node->mln_Pred = pred;
    succ->mln_Pred = node;
    pred->mln_Succ = node;
}

void Unlink(MinNode *node)
{
    node->mln_Pred->mln_Succ = node->mln_Succ;
    node->mln_Succ->mln_Pred = node->mln_Pred;
}

MinNode *TakeFirst(MinList *list)
{
    MinNode *first = list->mlh_Head;
    if (!first->mln_Succ)
        return nullptr;
    Unlink(first);
    return first;
}

}  // namespace

static_assert(offsetof(List, lh_Head) == offsetof(MinList, mlh_Head));
static_assert(offsetof(List, lh_Tail) == offsetof(MinList, mlh_Tail));
static_assert(offsetof(List, lh_TailPred) == offsetof(MinList, mlh_TailPred));
static_assert(offsetof(Node, ln_Succ) == offsetof(MinNode, mln_Succ));
static_assert(offsetof(Node, ln_Pred) == offsetof(MinNode, mln_Pred));

void NewMinList(MinList *list)
{
    list->mlh_Head = TailSentinel(list);
    list->mlh_Tail = nullptr;
    list->mlh_TailPred = HeadSentinel(list);
}

void NewList(List *list)
{
    NewMinList(AsMin(list));
    list->lh_Type = NT_UNKNOWN;
    list->l_pad = 0;
}

void AddHead(List *list, Node *node) { InsertAfter(HeadSentinel(AsMin(list)), AsMin(node)); }

void AddTail(List *list, Node *node) { InsertAfter(AsMin(list)->mlh_TailPred, AsMin(node)); }

void AddTailMinList(MinList *list, MinNode *node) { InsertAfter(list->mlh_TailPred, node); }

void Enqueue(List *list, Node *node)
{
    // Before the first node of lower priority: equal priorities keep their
    // order of arrival.
    Node *at = list->lh_Head;
    while (at->ln_Succ && at->ln_Pri >= node->ln_Pri)
        at = at->ln_Succ;
    InsertAfter(AsMin(at->ln_Pred), AsMin(node));
}

void Insert(List *list, Node *node, Node *pred)
{
    if (!pred)
        AddHead(list, node);
    else
        InsertAfter(AsMin(pred), AsMin(node));
}

void Remove(Node *node) { Unlink(AsMin(node)); }

void RemoveMinNode(MinNode *node) { Unlink(node); }

Node *RemHead(List *list) { return reinterpret_cast<Node *>(TakeFirst(AsMin(list))); }

MinNode *RemHeadMinList(MinList *list) { return TakeFirst(list); }

Node *RemTail(List *list)
{
    MinNode *last = AsMin(list)->mlh_TailPred;
    if (!last->mln_Pred)  // the head sentinel: empty
        return nullptr;
    Unlink(last);
    return reinterpret_cast<Node *>(last);
}

Node *FindName(List *list, CONST_STRPTR name)
{
    if (!name)
        return nullptr;
    for (Node *n = list->lh_Head; n->ln_Succ; n = n->ln_Succ) {
        if (n->ln_Name && std::strcmp(n->ln_Name, name) == 0)
            return n;
    }
    return nullptr;
}

bool IsMinListEmpty(const MinList *list) { return list->mlh_TailPred == reinterpret_cast<const MinNode *>(&list->mlh_Head); }

bool IsListEmpty(const List *list) { return IsMinListEmpty(AsMin(list)); }

Node *GetHead(const List *list)
{
    Node *first = list->lh_Head;
    return first->ln_Succ ? first : nullptr;
}

Node *GetSucc(const Node *node)
{
    Node *next = node->ln_Succ;
    return next && next->ln_Succ ? next : nullptr;
}
