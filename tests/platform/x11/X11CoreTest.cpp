// The X11 back end's core in a real X server: the connection, peers, presenting, events, keys,
// cursors, screen reads and the lost connection.
#include <cstdlib>

#include "platform/backend/headless/Headless.h"
#include "platform/x11/X11TestSupport.h"

namespace {

TEST(X11Connection, TheBackEndInUseIsTheX11One) {
  EXPECT_EQ(std::getenv("OXC_BACKEND"), nullptr);
  EXPECT_STREQ(Headless::BackendName(), "x11");
}

}  // namespace
