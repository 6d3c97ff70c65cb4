// The font substitution table: per font and per character, which substitute font draws the
// character and with which value (a glyph index; 0 records that no font does), so that each
// character is resolved once per font. Its owner serialises the calls.
#pragma once

#include <memory>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "platform/rtl/System.Generics.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

template <class T>
class TOXCFontSubstitutions : public TObject {
  OXC_CLASS_NAMED(TOXCFontSubstitutions, u"TOXCFontSubstitutions", TObject)
 public:
  // One node per recorded character, chained per font in the order of addition. The substitute
  // font is stored once in Fonts and referred to by index.
  struct TCharSubstitution {
    Integer Code = 0;
    Cardinal Value = 0;
    Integer FontIndex = 0;
    TCharSubstitution* Next = nullptr;
  };
  using PCharSubstitution = TCharSubstitution*;

  // The comparer must be given (nil raises EArgumentNilException); it compares fonts both as
  // keys and as substitutes.
  explicit TOXCFontSubstitutions(TIntfPtr<IEqualityComparer<T>> AComparer);
  TOXCFontSubstitutions(const TOXCFontSubstitutions&) = delete;
  TOXCFontSubstitutions& operator=(const TOXCFontSubstitutions&) = delete;
  ~TOXCFontSubstitutions() override;

  // Records that Code is drawn for Font with Value in Substitute. A code recorded before for the
  // font keeps its first answer.
  void Add(const T& Font, Integer Code, Cardinal Value, const T& Substitute);
  // The first recorded substitution of Code for Font. Substitute is reset first; Value is
  // written only on success.
  Boolean TryGetValue(const T& Font, Integer Code, Cardinal& Value, T& Substitute) const;

  const TOXCListOf<T>& Fonts() const noexcept { return *FFonts; }
  const TIntfPtr<IEqualityComparer<T>>& Comparer() const noexcept { return FComparer; }

 private:
  Integer FontIndexOf(const T& Substitute) const;

  TIntfPtr<IEqualityComparer<T>> FComparer;
  TOwned<TOXCListOf<T>> FFonts;
  TOwned<TOXCDictionary<T, PCharSubstitution>> FData;
};

// =============================================================================================
template <class T>
TOXCFontSubstitutions<T>::TOXCFontSubstitutions(TIntfPtr<IEqualityComparer<T>> AComparer)
    : FComparer(std::move(AComparer)) {
  if (!FComparer) throw EArgumentNilException(SysConst::SArgumentNil);
  FFonts.reset(CreateObject<TOXCListOf<T>>());
  FFonts->SetCapacity(16);
  FData.reset(CreateObject<TOXCDictionary<T, PCharSubstitution>>(FFonts->Capacity(), FComparer));
}

template <class T>
TOXCFontSubstitutions<T>::~TOXCFontSubstitutions() {
  for (const auto& Item : *FData) {
    PCharSubstitution Node = Item.Value;
    while (Node) {
      PCharSubstitution Next = Node->Next;
      delete Node;
      Node = Next;
    }
  }
  FData.reset();
  FFonts.reset();
}

template <class T>
Integer TOXCFontSubstitutions<T>::FontIndexOf(const T& Substitute) const {
  for (Integer I = 0; I < FFonts->Count(); ++I)
    if (FComparer->Equals(FFonts->GetItem(I), Substitute)) return I;
  return -1;
}

template <class T>
void TOXCFontSubstitutions<T>::Add(const T& Font, Integer Code, Cardinal Value, const T& Substitute) {
  Integer Index = FontIndexOf(Substitute);
  if (Index < 0) Index = FFonts->Add(Substitute);
  // Owned here until it is linked in, so that a failing addition leaks nothing.
  auto Node = std::make_unique<TCharSubstitution>();
  Node->Code = Code;
  Node->Value = Value;
  Node->FontIndex = Index;
  PCharSubstitution Last = nullptr;
  if (FData->TryGetValue(Font, Last) && Last) {
    while (Last->Next)
      Last = Last->Next;
    Last->Next = Node.release();
  } else {
    FData->Add(Font, Node.get());
    Node.release();
  }
}

template <class T>
Boolean TOXCFontSubstitutions<T>::TryGetValue(const T& Font, Integer Code, Cardinal& Value,
                                              T& Substitute) const {
  Substitute = T();
  PCharSubstitution Node = nullptr;
  if (!FData->TryGetValue(Font, Node)) return false;
  for (; Node; Node = Node->Next) {
    if (Node->Code == Code) {
      Value = Node->Value;
      Substitute = FFonts->GetItem(Node->FontIndex);
      return true;
    }
  }
  return false;
}
