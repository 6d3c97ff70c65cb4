// The component helpers of OXC.Classes: the reference-field setter and the unique names.
#include <limits>
#include <vector>

#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.SysUtils.h"

Boolean oxComponentFieldSet(TComponent*& Field, TComponent* Notifier, TComponent* Value) {
  if (Field == Value) return false;
  if (Field) {
    Field->RemoveFreeNotification(Notifier);
    Field = nullptr;
  }
  if (Value) {
    Field = Value;
    Value->FreeNotification(Notifier);
  }
  return true;
}

namespace {

bool IsNameChar(Char C) noexcept {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'_';
}

// The lead bytes of the double-byte ANSI code pages; the single-byte ones have none.
bool IsLeadByte(Cardinal CodePage, Char C) noexcept {
  if (C > 0xFF) return false;
  switch (CodePage) {
    case 932:
      return (C >= 0x81 && C <= 0x9F) || (C >= 0xE0 && C <= 0xFC);
    case 936:
    case 949:
    case 950:
      return C >= 0x81 && C <= 0xFE;
    case 1361:
      return (C >= 0x84 && C <= 0xD3) || (C >= 0xD8 && C <= 0xDE) || (C >= 0xE0 && C <= 0xF9);
    default:
      return false;
  }
}

// Whether a component owned, at any depth, by Root carries Name. Root's own name is not
// compared. Walked with a stack of its own, so that a deep tree cannot exhaust the call stack;
// the order is that of the recursive walk: a component, then the ones it owns.
bool NameTaken(const TComponent* Root, const UnicodeString& Name) {
  struct TLevel {
    const TComponent* Owner;
    Integer Next;
  };
  std::vector<TLevel> Stack{{Root, 0}};
  while (!Stack.empty()) {
    TLevel& Top = Stack.back();
    if (Top.Next >= Top.Owner->ComponentCount()) {
      Stack.pop_back();
      continue;
    }
    const TComponent* C = Top.Owner->Components(Top.Next++);
    if (oxSameText(C->Name(), Name)) return true;
    if (C->ComponentCount() > 0) Stack.push_back({C, 0});
  }
  return false;
}

}  // namespace

UnicodeString ox_detail::CleanComponentBaseName(const UnicodeString& ABaseName, Cardinal CodePage) {
  UnicodeString Stem;
  Stem.reserve(ABaseName.size());
  for (size_t I = 0; I < ABaseName.size(); ++I) {
    Char C = ABaseName[I];
    if (IsNameChar(C))
      Stem.push_back(C);
    else if (IsLeadByte(CodePage, C))
      ++I;  // the trail half of a double-byte character goes with it
  }
  return Stem;
}

UnicodeString oxGenerateUniqueComponentName(TComponent* AComponent, const UnicodeString& APrefix,
                                            const UnicodeString& ABaseName) {
  // Decided on the argument as given: a base name that cleans away to nothing still tries the
  // bare class part first.
  const Integer Start = ABaseName.empty() ? 1 : 0;

  const TComponent* Root = AComponent;
  while (Root && Root->Owner())
    Root = Root->Owner();

  // Stem and class part are the same for every candidate; only the number changes.
  UnicodeString Stem = ox_detail::CleanComponentBaseName(ABaseName, DefaultSystemCodePage);
  UnicodeString ClassName = AComponent ? AComponent->ClassName() : UnicodeString();
  if ((Stem.empty() || (Stem[0] >= u'0' && Stem[0] <= u'9')) && !ClassName.empty()) {
    if (!APrefix.empty() && oxBeginsWith(ClassName, APrefix, true)) {
      Stem = ClassName.substr(APrefix.size()) + Stem;
    } else {
      Stem = ClassName + Stem;
      if (Stem[0] == u'T') Stem.erase(0, 1);
    }
  }

  UnicodeString Candidate;
  for (Int64 Index = Start; Index <= std::numeric_limits<Integer>::max(); ++Index) {
    Candidate = Index >= 1 ? Stem + IntToStr(static_cast<Integer>(Index)) : Stem;
    if (!Root || !NameTaken(Root, Candidate)) break;
  }
  return Candidate;
}

void oxSetUniqueComponentName(TComponent* AComponent, const UnicodeString& APrefix,
                              const UnicodeString& ABaseName) {
  if (!AComponent) return;
  AComponent->SetName(oxGenerateUniqueComponentName(AComponent, APrefix, ABaseName));
}
