// utility.library: the tag calls behind a "main" interface, openable by name.
#include "utility/utilitylib.h"

#include <strings.h>

namespace {

// Forwards each interface method to the plain utility function of the same purpose, dropping the
// interface pointer, which none of them needs. The table and Resident below make these adapters
// reachable by opening the library.
TagItem *LibNextTagItem(IUtility *, const TagItem **state) { return NextTagItem(state); }
TagItem *LibFindTagItem(IUtility *, Tag tag, const TagItem *list) { return FindTagItem(tag, list); }
IPTR LibGetTagData(IUtility *, Tag tag, IPTR def, const TagItem *list) { return GetTagData(tag, def, list); }
ULONG LibUniqueID(IUtility *) { return UniqueID(); }
IPTR LibCallHookPkt(IUtility *, Hook *hook, APTR object, APTR message) { return CallHookPkt(hook, object, message); }
LONG LibStricmp(IUtility *, CONST_STRPTR a, CONST_STRPTR b) { return strcasecmp(a, b); }

// Filled by position: the functions must stay in the order of IUtility's members.
constexpr IUtility kUtilityInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    LibNextTagItem, LibFindTagItem, LibGetTagData, LibUniqueID, LibCallHookPkt, LibStricmp,
};

constexpr Resident kUtilityResident = {
    RTC_MATCHWORD, UTILITYNAME, 53, RTF_SHARED_BASE, sizeof(Library), "main",
    &kUtilityInterface, sizeof(kUtilityInterface), nullptr, nullptr, nullptr,
};

// The initialiser exists for its side effect, registering the library.
[[maybe_unused]] const bool g_registered = (AddResidentLibrary(&kUtilityResident), true);

}  // namespace
