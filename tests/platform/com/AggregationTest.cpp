// An object made part of another (aggregation): the outer object answers for it, every interface
// of it counts on the outer object, its inner unknown alone keeps it alive, and an aggregate may
// ask for nothing but IUnknown.
#include <gtest/gtest.h>

#include "vl/com.h"

namespace {

struct IProbe : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x6d1f3a10, 0x1c2b, 0x4e55, {0x9a, 0x01, 0x3b, 0x5c, 0x7d, 0x11, 0x20, 0x01}};
  virtual int Value() = 0;
};

struct IHolder : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x6d1f3a10, 0x1c2b, 0x4e55, {0x9a, 0x01, 0x3b, 0x5c, 0x7d, 0x11, 0x20, 0x02}};
};

class Probe final : public vl::ComObject<IProbe> {
 public:
  explicit Probe(bool* alive) : alive_(alive) { *alive_ = true; }
  ~Probe() override { *alive_ = false; }
  int Value() override { return 42; }

 private:
  bool* alive_;
};

// Answers IProbe through the object it aggregates.
class Holder final : public vl::ComObject<IHolder> {
 public:
  HRESULT Aggregate(bool* alive) {
    return vl::CreateComInstance<Probe>(static_cast<IHolder*>(this), IID_IUnknown, inner_.put_void(), alive);
  }
  IUnknown* inner() const { return inner_.get(); }

 protected:
  bool QueryExtra(REFIID riid, void** ppv) override {
    return inner_ && riid == IProbe::kIID && SUCCEEDED(inner_->QueryInterface(riid, ppv));
  }

 private:
  ComPtr<IUnknown> inner_;
};

TEST(Aggregation, TheOuterObjectAnswersForThePartAndItsReferencesCountOnTheOuter) {
  bool alive = false;
  {
    auto holder = vl::MakeCom<Holder>();
    ASSERT_EQ(holder->Aggregate(&alive), S_OK);
    ASSERT_TRUE(alive);
    EXPECT_FALSE(vl::SameObject(holder->inner(), holder.get()));  // the inner unknown is its own

    auto probe = holder.As<IProbe>();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->Value(), 42);
    EXPECT_TRUE(vl::SameObject(probe.get(), holder.get()));  // IUnknown of the part is the outer's
    EXPECT_TRUE(probe.As<IHolder>());                        // and so are the outer's interfaces

    const ULONG before = holder->RefCount();
    probe->AddRef();
    EXPECT_EQ(holder->RefCount(), before + 1);
    probe->Release();
    EXPECT_EQ(holder->RefCount(), before);
  }
  EXPECT_FALSE(alive);  // the outer object went, and its inner unknown with it
}

TEST(Aggregation, AnAggregateMayAskOnlyForIUnknownAndAloneTheObjectIsAsAlways) {
  bool alive = false;
  auto holder = vl::MakeCom<Holder>();
  ComPtr<IProbe> probe;
  EXPECT_EQ(vl::CreateComInstance<Probe>(static_cast<IHolder*>(holder.get()), IProbe::kIID, probe.put_void(), &alive),
            CLASS_E_NOAGGREGATION);
  EXPECT_FALSE(probe);
  EXPECT_FALSE(alive);  // nothing was made

  ASSERT_EQ(vl::CreateComInstance<Probe>(nullptr, IProbe::kIID, probe.put_void(), &alive), S_OK);
  EXPECT_TRUE(alive);
  EXPECT_EQ(probe->Value(), 42);
  EXPECT_FALSE(probe.As<IHolder>());
  probe.reset();
  EXPECT_FALSE(alive);
}

}  // namespace
