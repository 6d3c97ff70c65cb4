// A small tree of fake controls for the placement tests and the placement fuzz target: each node
// carries an ID, fixed bounds, a visibility flag and a placement record, owns its children and
// answers IEKOPlaceTarget the way the control tree does (IDs ignore case; the search covers the
// root's descendants only).
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/System.SysUtils.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"

namespace placement_test {

class TFakeControl : public TObject, public IEKOPlaceTarget {
 public:
  TFakeControl(UnicodeString AID, TRect ABounds, TFakeControl* AParent = nullptr)
      : ID(std::move(AID)), Bounds(ABounds), Parent(AParent) {
    Place = MakeOwned<TEKOPlaceInfo>(this, TEKOPlaceInfo::TChangeEvent([this](TPersistent*) { ++Notices; }));
  }

  TFakeControl* Add(const UnicodeString& AID, TRect ABounds) {
    Children.push_back(std::make_unique<TFakeControl>(AID, ABounds, this));
    return Children.back().get();
  }

  TObject* PlaceObject() override { return this; }
  IEKOPlaceTarget* PlaceParent() const override { return Parent; }
  TRect PlaceBounds() const override { return Bounds; }
  Boolean PlaceVisible() const override { return Visible; }
  IEKOPlaceTarget* PlaceFindInView(const UnicodeString& AID) const override {
    const TFakeControl* Root = this;
    while (Root->Parent)
      Root = Root->Parent;
    return Root->FindDescendant(AID);
  }

  // A child before its subtree.
  TFakeControl* FindDescendant(const UnicodeString& AID) const {
    for (const auto& C : Children)
      if (SameText(C->ID, AID)) return C.get();
    for (const auto& C : Children)
      if (TFakeControl* Found = C->FindDescendant(AID)) return Found;
    return nullptr;
  }

  // The placement laid out inside the parent's bounds.
  void Layout() {
    if (Parent) Bounds = Place->CalcBounds(Parent->Bounds);
  }

  UnicodeString ID;
  TRect Bounds;
  TFakeControl* Parent;
  Boolean Visible = true;
  Integer Notices = 0;
  TOwned<TEKOPlaceInfo> Place;
  std::vector<std::unique_ptr<TFakeControl>> Children;
};

}  // namespace placement_test
