// mui: Listtree.mcc, a tree of nodes shown as the rows of a list: the open
// groups' children follow their group, indented, with a sign that opens and
// closes the group.
#include "mui/mui_internal.h"

#include <cstring>

namespace {

// The links are the model, the rows only a view of it: Insert, Remove and Move change parent,
// sibling and child pointers and then call Rebuild, which flattens the open part into the array
// handed to the list superclass. A node's memory comes from the list object's pool and goes back
// to it in FreeNode.
struct TreeNode {
    MUI_ListtreeTreeNode pub;  // first: the node callers see
    TreeNode *parent;          // NULL at the root level
    TreeNode *first, *last, *next, *prev;
    // FreePooled needs the exact size of the allocation. A copied empty name still counts 1 for
    // its terminator, so 0 can only mean that there is no copy to free.
    ULONG nameSize;  // bytes of the copied name, 0 when the caller's pointer is kept
};

// The first rowCount entries of rows point at nodes in display order and own nothing. A change to
// the links or to a group's TNF_OPEN makes them stale until Rebuild runs.
struct ListtreeData {
    TreeNode *first, *last;  // the root level
    Hook *construct, *destruct, *display, *compare;
    bool duplicateName;
    // NULL when there is none. Closing a group above it does not change it: the node stays active
    // here while the list shows no active row.
    TreeNode *active;
    // Set when OM_DISPOSE begins, so that Rebuild and the notifications stay quiet while the nodes
    // are being freed.
    bool disposing;
    // The row and flags last given to SetDropMark, -1 for no row. MUIM_DragReport compares against
    // them to see whether the mark has to move.
    LONG markEntry;
    UWORD markFlags;
    TreeNode **rows;
    ULONG rowCount, rowCapacity;
};

ListtreeData *TreeOf(IClass *cl, Object *obj) { return static_cast<ListtreeData *>(INST_DATA(cl, obj)); }

// This cast holds only because pub is the first member, which gives both structs the same address.
TreeNode *NodeOf(MUI_ListtreeTreeNode *pub) { return reinterpret_cast<TreeNode *>(pub); }

APTR PoolOf(Object *obj)
{
    // The pool belongs to the object itself, so everything taken from it has to be freed while the
    // object can still answer this query.
    IPTR pool = 0;
    GetAttr(MUIA_List_Pool, obj, &pool);
    return reinterpret_cast<APTR>(pool);
}

TreeNode *FirstChild(ListtreeData *td, TreeNode *list) { return list ? list->first : td->first; }

LONG Depth(const TreeNode *n)
{
    // A root level node has depth 0, a child of a root level group depth 1.
    LONG d = 0;
    for (const TreeNode *p = n->parent; p; p = p->parent)
        ++d;
    return d;
}

bool Within(const TreeNode *n, const TreeNode *ancestor)
{
    // The walk starts at n itself, so a node counts as within itself. Move relies on that to
    // refuse a node as its own group, and Remove to notice that the removed node is the active
    // one.
    for (const TreeNode *p = n; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// The next node in preorder below top (NULL: the whole tree), closed groups included.
TreeNode *NextPreorder(TreeNode *n, const TreeNode *top)
{
    if (n->first)
        return n->first;
    // Without children, climb until some level has a next sibling. Testing for top before looking
    // at its sibling keeps the walk inside: if A holds B and C, and D follows A, the step from C
    // ends with top A but yields D with top NULL.
    for (TreeNode *p = n; p && p != top; p = p->parent)
        if (p->next)
            return p->next;
    return nullptr;
}

void Unlink(ListtreeData *td, TreeNode *n)
{
    // n must be linked, and its children stay attached to it. The ends to repair are found through
    // n->parent, so that pointer may be cleared only at the very end.
    TreeNode **first = n->parent ? &n->parent->first : &td->first;
    TreeNode **last = n->parent ? &n->parent->last : &td->last;
    if (n->prev)
        n->prev->next = n->next;
    else
        *first = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        *last = n->prev;
    n->next = n->prev = nullptr;
    n->parent = nullptr;
}

// Links n into list (NULL: the root level) after prev (NULL: at the head).
void LinkAfter(ListtreeData *td, TreeNode *list, TreeNode *prev, TreeNode *n)
{
    // Pointers to the two end fields let the root level and a group share the same code. prev has
    // to be a child of list already; Insert and Move both see to that before they call.
    TreeNode **first = list ? &list->first : &td->first;
    TreeNode **last = list ? &list->last : &td->last;
    n->parent = list;
    n->prev = prev;
    // Read before prev->next or *first is overwritten below, or the rest of the chain would be
    // lost.
    n->next = prev ? prev->next : *first;
    if (n->next)
        n->next->prev = n;
    else
        *last = n;
    if (prev)
        prev->next = n;
    else
        *first = n;
}

// ---------------------------------------------------------------- rows

void AddRows(ListtreeData *td, TreeNode *n, ULONG *count, bool store)
{
    // Rebuild makes this walk twice, first with store false to learn the count and then to fill
    // the array. Both passes must visit the same nodes, so the tree may not change in between.
    for (; n; n = n->next) {
        if (store)
            td->rows[*count] = n;
        ++*count;
        // Both flags are needed: Insert keeps TNF_OPEN on a leaf too if the caller passes it.
        if ((n->pub.tn_Flags & TNF_LIST) && (n->pub.tn_Flags & TNF_OPEN))
            AddRows(td, n->first, count, store);
    }
}

LONG RowOf(ListtreeData *td, const TreeNode *n)
{
    // A linear search that gives -1 for NULL and for a node hidden in a closed group.
    for (ULONG i = 0; n && i < td->rowCount; ++i)
        if (td->rows[i] == n)
            return LONG(i);
    return -1;
}

// Shows the open part of the tree as the list's rows, the active node's row active.
void Rebuild(IClass *cl, Object *obj, ListtreeData *td)
{
    if (td->disposing)
        return;
    ULONG count = 0;
    AddRows(td, td->first, &count, false);
    // The array only grows. The new one is allocated before the old one is freed, so that a
    // failure leaves the old rows usable.
    if (count > td->rowCapacity) {
        auto *rows = static_cast<TreeNode **>(AllocVec(count * sizeof(TreeNode *), MEMF_CLEAR));
        if (!rows)
            return;  // no memory: the rows shown stay as they were
        FreeVec(td->rows);
        td->rows = rows;
        td->rowCapacity = count;
    }
    ULONG stored = 0;
    AddRows(td, td->first, &stored, true);
    td->rowCount = stored;
    DoSuperMethod(cl, obj, MUIM_List_PrivateSetEntries, td->rows, stored);
    LONG row = RowOf(td, td->active);
    // Rows above the active node may have come or gone, so its row number is set anew. The node
    // itself has not changed, hence MUIA_NoNotify, and the call goes straight to the superclass so
    // that the OM_SET case below does not run for it.
    TagItem set[] = {{MUIA_NoNotify, TRUE}, {MUIA_List_Active, IPTR(row < 0 ? MUIV_List_Active_Off : row)}, {TAG_DONE, 0}};
    opSet ops = {OM_SET, set, nullptr};
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&ops));
}

void SetActiveNode(IClass *cl, Object *obj, ListtreeData *td, TreeNode *n, const TagItem *setList)
{
    // Setting the same node again does nothing, which also ends the circle when two objects notify
    // each other.
    if (n == td->active)
        return;
    // Stored before the rebuild below, which looks up the row of td->active.
    td->active = n;
    if (n) {
        // An active node is shown: its groups open.
        bool opened = false;
        // One closed group anywhere above hides the node, so the whole chain up to the root is
        // opened and the rows are rebuilt once.
        for (TreeNode *p = n->parent; p; p = p->parent)
            if (!(p->pub.tn_Flags & TNF_OPEN)) {
                p->pub.tn_Flags |= TNF_OPEN;
                opened = true;
            }
        if (opened)
            Rebuild(cl, obj, td);
    }
    // Looked up only now, because opening groups shifts the rows.
    LONG row = RowOf(td, n);
    TagItem set[] = {{MUIA_List_Active, IPTR(row < 0 ? MUIV_List_Active_Off : row)}, {TAG_DONE, 0}};
    opSet ops = {OM_SET, set, nullptr};
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&ops));
    if (!td->disposing)
        MuiNotifyChanged(obj, MUIA_Listtree_Active, reinterpret_cast<IPTR>(n), setList);
}

// ---------------------------------------------------------------- nodes

TreeNode *Resolve(ListtreeData *td, IPTR value)
{
    // The active node may be NULL, and so may the value itself, so callers have to expect NULL.
    // Any other value is used as a node pointer and must belong to this tree.
    if (value == IPTR(-2))
        return td->active;
    return reinterpret_cast<TreeNode *>(value);
}

void FreeNode(Object *obj, ListtreeData *td, TreeNode *n)
{
    APTR pool = PoolOf(obj);
    // The hook runs first, while the node and its name still exist. FreeNode neither unlinks n nor
    // looks at its children; FreeSubtree has freed those before.
    if (td->destruct)
        CallHookPkt(td->destruct, pool, n->pub.tn_User);
    if (n->nameSize)
        FreePooled(pool, n->pub.tn_Name, n->nameSize);
    FreePooled(pool, n, sizeof(TreeNode));
}

// Frees the node's subtree and then the node: destruct once per node.
void FreeSubtree(Object *obj, ListtreeData *td, TreeNode *n)
{
    for (TreeNode *c = n->first; c;) {
        // Taken before the call, since c is gone after it.
        TreeNode *next = c->next;
        FreeSubtree(obj, td, c);
        c = next;
    }
    FreeNode(obj, td, n);
}

LONG CompareNodes(ListtreeData *td, TreeNode *a, TreeNode *b)
{
    // The hook gets the two nodes, not their user data, and only the sign of its answer matters.
    // Without a hook the names are compared byte by byte, a NULL name as an empty one.
    if (td->compare)
        return LONG(CallHookPkt(td->compare, a, b));
    return std::strcmp(a->pub.tn_Name ? a->pub.tn_Name : "", b->pub.tn_Name ? b->pub.tn_Name : "");
}

IPTR Insert(IClass *cl, Object *obj, ListtreeData *td, Msg msg)
{
    // The node is allocated, constructed and named before it is linked, so each failure on the way
    // returns 0 with the tree untouched.
    auto name = reinterpret_cast<STRPTR>(MsgWord(msg, 1));
    APTR user = reinterpret_cast<APTR>(MsgWord(msg, 2));
    IPTR listValue = MsgWord(msg, 3);
    IPTR prevValue = MsgWord(msg, 4);
    IPTR flags = MsgWord(msg, 5);
    TreeNode *list = nullptr;
    if (listValue == MUIV_Listtree_Insert_ListNode_Active) {
        // An active leaf cannot take children, so the new node becomes its sibling. With no active
        // node list stays NULL, the root level.
        list = td->active && !(td->active->pub.tn_Flags & TNF_LIST) ? td->active->parent : td->active;
    } else if (listValue != MUIV_Listtree_Insert_ListNode_Root) {
        list = reinterpret_cast<TreeNode *>(listValue);
    }
    APTR pool = PoolOf(obj);
    auto *n = static_cast<TreeNode *>(AllocPooled(pool, sizeof(TreeNode)));
    if (!n)
        return 0;
    // Leaves all links NULL and nameSize at 0, which LinkAfter and FreeNode build on.
    std::memset(n, 0, sizeof *n);
    if (td->construct) {
        // What the hook returns replaces the caller's user pointer; NULL from it refuses the node.
        user = reinterpret_cast<APTR>(CallHookPkt(td->construct, pool, user));
        if (!user) {
            FreePooled(pool, n, sizeof(TreeNode));
            return 0;
        }
    }
    n->pub.tn_User = user;
    n->pub.tn_Flags = UWORD(flags & (TNF_LIST | TNF_OPEN));
    if (td->duplicateName) {
        // A NULL name is copied as an empty string of size 1, so tn_Name is not NULL when names
        // are duplicated.
        ULONG size = ULONG((name ? std::strlen(name) : 0) + 1);
        auto *copy = static_cast<char *>(AllocPooled(pool, size));
        if (!copy) {
            // The construct hook has already run, so its result has to be given back through the
            // destruct hook.
            if (td->destruct)
                CallHookPkt(td->destruct, pool, user);
            FreePooled(pool, n, sizeof(TreeNode));
            return 0;
        }
        std::memcpy(copy, name ? name : "", size);
        n->pub.tn_Name = copy;
        n->nameSize = size;
    } else {
        n->pub.tn_Name = name;
    }
    TreeNode *prev = nullptr;
    if (flags & MUIV_Listtree_Insert_Flag_NextNode) {
        // The given node is the one the new node goes before.
        auto *before = reinterpret_cast<TreeNode *>(prevValue);
        // If the given node is the first in list, its prev is NULL and the new node goes to the
        // head. If it sits in another group, the new node goes to the tail instead.
        if (before && before->parent == list)
            prev = before->prev;
        else
            prev = list ? list->last : td->last;
    } else if (prevValue == MUIV_Listtree_Insert_PrevNode_Head) {
        prev = nullptr;
    } else if (prevValue == MUIV_Listtree_Insert_PrevNode_Tail) {
        prev = list ? list->last : td->last;
    } else if (prevValue == MUIV_Listtree_Insert_PrevNode_Sorted) {
        // After the last node that does not sort below the new one.
        prev = nullptr;
        // Equal nodes keep their order of insertion: a new "c" among "a", "c", "d" passes "a" and
        // "c", stops at "d" and is linked after the old "c". This presumes that the children are
        // sorted already.
        for (TreeNode *c = FirstChild(td, list); c; c = c->next)
            if (CompareNodes(td, n, c) >= 0)
                prev = c;
            else
                break;
    } else if (prevValue == MUIV_Listtree_Insert_PrevNode_Active) {
        prev = td->active && td->active->parent == list ? td->active : (list ? list->last : td->last);
    } else {
        prev = reinterpret_cast<TreeNode *>(prevValue);
        if (prev && prev->parent != list)
            prev = list ? list->last : td->last;
    }
    LinkAfter(td, list, prev, n);
    Rebuild(cl, obj, td);
    return reinterpret_cast<IPTR>(n);
}

IPTR GetEntry(ListtreeData *td, Msg msg)
{
    IPTR nodeValue = MsgWord(msg, 1);
    LONG position = LONG(MsgWord(msg, 2));
    IPTR flags = MsgWord(msg, 3);
    TreeNode *node = nodeValue == MUIV_Listtree_GetEntry_ListNode_Active ? td->active
                     : nodeValue == MUIV_Listtree_GetEntry_ListNode_Root ? nullptr
                                                                         : reinterpret_cast<TreeNode *>(nodeValue);
    // position was cut to a LONG; the cast back extends its sign, so that negative constants still
    // match. These first four positions are answered from the links, whatever the flags say.
    if (IPTR(position) == MUIV_Listtree_GetEntry_Position_Parent)
        return reinterpret_cast<IPTR>(node ? node->parent : nullptr);
    if (IPTR(position) == MUIV_Listtree_GetEntry_Position_Next)
        return reinterpret_cast<IPTR>(node ? node->next : nullptr);
    if (IPTR(position) == MUIV_Listtree_GetEntry_Position_Previous)
        return reinterpret_cast<IPTR>(node ? node->prev : nullptr);
    if (IPTR(position) == MUIV_Listtree_GetEntry_Position_Active)
        return reinterpret_cast<IPTR>(td->active);
    // Counts the direct children of node only, or the root level if node is NULL.
    if (flags & MUIV_Listtree_GetEntry_Flags_SameLevel) {
        if (IPTR(position) == MUIV_Listtree_GetEntry_Position_Tail)
            return reinterpret_cast<IPTR>(node ? node->last : td->last);
        TreeNode *c = FirstChild(td, node);
        for (LONG i = 0; c && i < position; ++i)
            c = c->next;
        // The loop does not run for a negative position, so c would still be the first child here.
        return position < 0 ? 0 : reinterpret_cast<IPTR>(c);
    }
    // Preorder below node, closed groups included.
    TreeNode *c = FirstChild(td, node);
    if (IPTR(position) == MUIV_Listtree_GetEntry_Position_Tail) {
        TreeNode *lastSeen = nullptr;
        // There is no shortcut to the last node in preorder, so the walk goes through the whole
        // subtree.
        for (; c; c = NextPreorder(c, node))
            lastSeen = c;
        return reinterpret_cast<IPTR>(lastSeen);
    }
    if (position < 0)
        return 0;
    // Position 0 is the first child. With A holding B and C, and D after A, positions 0 to 3 from
    // the root give A, B, C, D, whether A is open or not.
    for (LONG i = 0; c && i < position; ++i)
        c = NextPreorder(c, node);
    return reinterpret_cast<IPTR>(c);
}

IPTR Remove(IClass *cl, Object *obj, ListtreeData *td, Msg msg)
{
    IPTR nodeValue = MsgWord(msg, 2);
    auto removeOne = [&](TreeNode *n) {
        // The active node may lie deep in the subtree that goes away. It is cleared and notified
        // before the memory is freed, so td->active does not point at a freed node.
        bool hadActive = td->active && Within(td->active, n);
        Unlink(td, n);
        if (hadActive) {
            td->active = nullptr;
            if (!td->disposing)
                MuiNotifyChanged(obj, MUIA_Listtree_Active, 0, nullptr);
        }
        FreeSubtree(obj, td, n);
    };
    if (nodeValue == MUIV_Listtree_Remove_Node_All) {
        while (td->first)
            removeOne(td->first);
    } else {
        TreeNode *n = Resolve(td, nodeValue);
        if (!n)
            return FALSE;
        removeOne(n);
    }
    Rebuild(cl, obj, td);
    return TRUE;
}

IPTR Move(IClass *cl, Object *obj, ListtreeData *td, Msg msg)
{
    // Word 1, the old group, is not read: the node knows its parent.
    TreeNode *n = Resolve(td, MsgWord(msg, 2));
    IPTR listValue = MsgWord(msg, 3);
    IPTR prevValue = MsgWord(msg, 4);
    if (!n)
        return FALSE;
    TreeNode *list = listValue == MUIV_Listtree_Move_NewListNode_Root ? nullptr : Resolve(td, listValue);
    // Into its own subtree it cannot go.
    if (list && Within(list, n))
        return FALSE;
    TreeNode *prev;
    if (prevValue == MUIV_Listtree_Move_NewPrevNode_Head)
        prev = nullptr;
    else if (prevValue == MUIV_Listtree_Move_NewPrevNode_Tail)
        prev = list ? list->last : td->last;
    else
        prev = Resolve(td, prevValue);
    // A previous node from another group would leave parent and sibling links in disagreement.
    if (prev && prev->parent != list)
        return FALSE;
    // Where it already is, or after itself: nothing to do.
    if (prev == n || (n->parent == list && n->prev == prev))
        return TRUE;
    // prev is not n at this point, so it survives the unlinking, and its next pointer is right
    // again before LinkAfter reads it.
    Unlink(td, n);
    LinkAfter(td, list, prev, n);
    Rebuild(cl, obj, td);
    return TRUE;
}

void TestPos(Object *obj, ListtreeData *td, LONG x, LONG y, MUIS_Listtree_TestPos_Result *r)
{
    // The answer for "no row here" is filled in first, so the early returns below leave a complete
    // result.
    r->tpr_TreeNode = nullptr;
    r->tpr_Flags = MUIV_Listtree_TestPos_Result_Flags_None;
    r->tpr_ListEntry = -1;
    r->tpr_ListFlags = 0;
    LONG row = LONG(DoMethod(obj, MUIM_List_RowAt, x, y));
    if (row < 0 || ULONG(row) >= td->rowCount)
        return;
    WORD box[4];
    if (!DoMethod(obj, MUIM_List_RowBox, row, -1, box))
        return;
    LONG h = box[3], dy = y - box[1];
    // The top and bottom quarters mean above and below, the middle means onto. With a row 12 high,
    // dy 0 to 2 is above, 3 to 8 onto and 9 to 11 below. The minimum of 1 keeps both edges
    // reachable in rows lower than 4.
    LONG quarter = h / 4 > 0 ? h / 4 : 1;
    r->tpr_TreeNode = &td->rows[row]->pub;
    r->tpr_ListEntry = row;
    r->tpr_Flags = dy < quarter ? MUIV_Listtree_TestPos_Result_Flags_Above
                   : dy >= h - quarter ? MUIV_Listtree_TestPos_Result_Flags_Below
                                       : MUIV_Listtree_TestPos_Result_Flags_Onto;
}

void SetDropMark(IClass *cl, Object *obj, ListtreeData *td, LONG entry, UWORD flags)
{
    td->markEntry = entry;
    td->markFlags = flags;
    // The flags are stored as given, but without a row the superclass gets 0.
    DoSuperMethod(cl, obj, MUIM_List_PrivateSetMark, entry, entry < 0 ? 0 : flags);
}

}  // namespace

ULONG MuiSizeofListtree() { return sizeof(ListtreeData); }

IPTR MuiListtreeDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        // In OM_NEW obj is not the new object yet, so the data has to be taken from o.
        ListtreeData *td = TreeOf(cl, o);
        const TagItem *list = SetList(msg);
        td->construct = reinterpret_cast<Hook *>(GetTagData(MUIA_Listtree_ConstructHook, 0, list));
        td->destruct = reinterpret_cast<Hook *>(GetTagData(MUIA_Listtree_DestructHook, 0, list));
        td->display = reinterpret_cast<Hook *>(GetTagData(MUIA_Listtree_DisplayHook, 0, list));
        td->compare = reinterpret_cast<Hook *>(GetTagData(MUIA_Listtree_CompareHook, 0, list));
        td->duplicateName = GetTagData(MUIA_Listtree_DuplicateNodeName, TRUE, list);
        td->markEntry = -1;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        ListtreeData *td = TreeOf(cl, obj);
        // The order matters: rebuilding is stopped, the list lets go of the rows, the nodes go
        // back to the pool, and only then does the superclass dispose of the object that supplies
        // the pool.
        td->disposing = true;
        td->active = nullptr;
        DoSuperMethod(cl, obj, MUIM_List_PrivateSetEntries, nullptr, 0);
        for (TreeNode *n = td->first; n;) {
            TreeNode *next = n->next;
            FreeSubtree(obj, td, n);
            n = next;
        }
        td->first = td->last = nullptr;
        FreeVec(td->rows);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        ListtreeData *td = TreeOf(cl, obj);
        const TagItem *list = SetList(msg);
        const TagItem *state = list;
        // The tags of this class are handled here, then the whole message goes on to the
        // superclass.
        while (TagItem *t = NextTagItem(&state)) {
            switch (t->ti_Tag) {
            case MUIA_Listtree_ConstructHook: td->construct = reinterpret_cast<Hook *>(t->ti_Data); break;
            case MUIA_Listtree_DestructHook: td->destruct = reinterpret_cast<Hook *>(t->ti_Data); break;
            case MUIA_Listtree_DisplayHook: td->display = reinterpret_cast<Hook *>(t->ti_Data); break;
            case MUIA_Listtree_CompareHook: td->compare = reinterpret_cast<Hook *>(t->ti_Data); break;
            case MUIA_Listtree_Active: SetActiveNode(cl, obj, td, Resolve(td, t->ti_Data), list); break;
            case MUIA_List_Active: {
                // The n-th visible row's node.
                IPTR v = t->ti_Data;
                LONG n = LONG(td->rowCount);
                // Numbers outside the rows select nothing: with 5 rows, 4 is the last one and 5
                // gives -1. In an empty list Bottom gives 0 - 1, which is -1 as well.
                LONG row = v == MUIV_List_Active_Off      ? -1
                           : v == MUIV_List_Active_Top    ? (n ? 0 : -1)
                           : v == MUIV_List_Active_Bottom ? n - 1
                                                          : (LONG(v) >= 0 && LONG(v) < n ? LONG(v) : -1);
                SetActiveNode(cl, obj, td, row < 0 ? nullptr : td->rows[row], list);
                break;
            }
            default: break;
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        ListtreeData *td = TreeOf(cl, obj);
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Listtree_Active: *opg->opg_Storage = reinterpret_cast<IPTR>(td->active); return TRUE;
        case MUIA_Listtree_DuplicateNodeName: *opg->opg_Storage = td->duplicateName; return TRUE;
        case MUIA_Listtree_DropMarkEntry: *opg->opg_Storage = IPTR(td->markEntry); return TRUE;
        case MUIA_Listtree_DropMarkFlags: *opg->opg_Storage = td->markFlags; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_Listtree_Insert: return Insert(cl, obj, TreeOf(cl, obj), msg);
    case MUIM_Listtree_GetEntry: return GetEntry(TreeOf(cl, obj), msg);
    case MUIM_Listtree_Remove: return Remove(cl, obj, TreeOf(cl, obj), msg);
    case MUIM_Listtree_Move: return Move(cl, obj, TreeOf(cl, obj), msg);
    case MUIM_Listtree_GetNr: {
        ListtreeData *td = TreeOf(cl, obj);
        // The number is that of the visible row, so a node in a closed group gives -1.
        return IPTR(RowOf(td, Resolve(td, MsgWord(msg, 1))));
    }
    case MUIM_Listtree_Open:
    case MUIM_Listtree_Close: {
        ListtreeData *td = TreeOf(cl, obj);
        bool open = msg->MethodID == MUIM_Listtree_Open;
        IPTR value = MsgWord(msg, 2);
        if (!open && value == MUIV_Listtree_Close_Node_All) {
            // The walk enters closed groups too, so inner groups are found closed when an outer
            // one is opened again.
            for (TreeNode *n = td->first; n; n = NextPreorder(n, nullptr))
                n->pub.tn_Flags &= UWORD(~TNF_OPEN);
        } else {
            TreeNode *n = Resolve(td, value);
            if (!n || !(n->pub.tn_Flags & TNF_LIST))
                return FALSE;
            // Only this group's flag changes. If a group above it is closed, the children stay
            // hidden until that one opens.
            if (open)
                n->pub.tn_Flags |= TNF_OPEN;
            else
                n->pub.tn_Flags &= UWORD(~TNF_OPEN);
        }
        Rebuild(cl, obj, td);
        return TRUE;
    }
    case MUIM_Listtree_TestPos: {
        auto *r = reinterpret_cast<MUIS_Listtree_TestPos_Result *>(MsgWord(msg, 3));
        // Going through WORD restores the sign of 16-bit coordinates, which can be negative left
        // of or above the origin.
        if (r)
            TestPos(obj, TreeOf(cl, obj), LONG(WORD(MsgWord(msg, 1))), LONG(WORD(MsgWord(msg, 2))), r);
        return 0;
    }
    case MUIM_Listtree_SetDropMark:
        SetDropMark(cl, obj, TreeOf(cl, obj), LONG(MsgWord(msg, 1)), UWORD(MsgWord(msg, 2)));
        return 0;
    case MUIM_List_PrivateDisplay: {
        ListtreeData *td = TreeOf(cl, obj);
        auto *n = reinterpret_cast<TreeNode *>(MsgWord(msg, 1));
        auto *texts = reinterpret_cast<CONST_STRPTR *>(MsgWord(msg, 2));
        auto *indent = reinterpret_cast<LONG *>(MsgWord(msg, 3));
        auto *sign = reinterpret_cast<LONG *>(MsgWord(msg, 4));
        // The hook fills all the texts itself and is also called without a node. Without a hook
        // only the first column gets a text, the name.
        if (td->display)
            CallHookPkt(td->display, texts, n ? &n->pub : nullptr);
        else if (n)
            texts[0] = n->pub.tn_Name;
        // Root level rows are indented by one step, their children by two. The sign is 0 for a
        // leaf, 1 for a closed group and 2 for an open one.
        if (n) {
            *indent = (Depth(n) + 1) * MUI_TREE_INDENT;
            *sign = (n->pub.tn_Flags & TNF_LIST) ? ((n->pub.tn_Flags & TNF_OPEN) ? 2 : 1) : 0;
        }
        return 0;
    }
    case MUIM_List_PrivateSign: {
        ListtreeData *td = TreeOf(cl, obj);
        LONG row = LONG(MsgWord(msg, 1));
        if (row < 0 || ULONG(row) >= td->rowCount)
            return 0;
        TreeNode *n = td->rows[row];
        // Sent to the object rather than handled on the spot, so a subclass that overrides Open or
        // Close sees the click. A leaf gets FALSE there.
        return DoMethod(obj, (n->pub.tn_Flags & TNF_OPEN) ? MUIM_Listtree_Close : MUIM_Listtree_Open,
                        MUIV_Listtree_Insert_ListNode_Root, n, 0);
    }
    case MUIM_DragReport: {
        ListtreeData *td = TreeOf(cl, obj);
        MUIS_Listtree_TestPos_Result r;
        TestPos(obj, td, LONG(WORD(MsgWord(msg, 2))), LONG(WORD(MsgWord(msg, 3))), &r);
        if (r.tpr_ListEntry != td->markEntry || r.tpr_Flags != td->markFlags) {
            // A changed mark is first answered with a request to refresh, leaving the old mark in
            // place; it moves only in a call whose fourth word is set.
            if (!MsgWord(msg, 4))
                return MUIV_DragReport_Refresh;
            SetDropMark(cl, obj, td, r.tpr_ListEntry, r.tpr_Flags);
        }
        return MUIV_DragReport_Continue;
    }
    case MUIM_DragFinish: {
        ListtreeData *td = TreeOf(cl, obj);
        SetDropMark(cl, obj, td, -1, 0);
        return 0;
    }
    case MUIM_DragDrop: {
        ListtreeData *td = TreeOf(cl, obj);
        auto *source = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // Only drags within the same object are taken, and what moves is the active node.
        if (source != obj || !td->active)
            return 0;
        MUIS_Listtree_TestPos_Result r;
        TestPos(obj, td, LONG(WORD(MsgWord(msg, 2))), LONG(WORD(MsgWord(msg, 3))), &r);
        TreeNode *target = NodeOf(r.tpr_TreeNode);
        TreeNode *n = td->active;
        if (!target || target == n)
            return 0;
        switch (r.tpr_Flags) {
        case MUIV_Listtree_TestPos_Result_Flags_Below:
            // target->parent is NULL on the root level, which Move takes as the root.
            DoMethod(obj, MUIM_Listtree_Move, n->parent, n, target->parent, target, 0);
            break;
        case MUIV_Listtree_TestPos_Result_Flags_Above:
            // To go above the target is to go after its predecessor, or to the head if it has
            // none. If that predecessor is the moved node itself, Move finds nothing to do.
            DoMethod(obj, MUIM_Listtree_Move, n->parent, n, target->parent,
                     target->prev ? reinterpret_cast<IPTR>(target->prev) : MUIV_Listtree_Move_NewPrevNode_Head, 0);
            break;
        case MUIV_Listtree_TestPos_Result_Flags_Onto:
            // Only a group can take the node in; a drop onto the middle of a leaf moves nothing.
            if (target->pub.tn_Flags & TNF_LIST)
                DoMethod(obj, MUIM_Listtree_Move, n->parent, n, target, MUIV_Listtree_Move_NewPrevNode_Tail, 0);
            break;
        default: break;
        }
        Rebuild(cl, obj, td);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
