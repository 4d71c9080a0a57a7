// The stand-in update session keeps what the shell gives it; the update views are one
// empty icon view in the frame.
#include <gtest/gtest.h>

#include "insertfx/COrielSession.h"
#include "velum/CFrame.h"
#include "velum/CView.h"

using namespace Velum;

TEST(UpdateStub, SessionRecordsItsCalls) {
    COrielSession session(1);
    EXPECT_EQ(session.getKind(), 1);
    EXPECT_EQ(session.getInitCalls(), 0);
    session.init("QOR Orbis2", "Orbis2", 0x00010009u, 0);
    session.setInterfaceName("VST3");
    session.destroy();
    EXPECT_EQ(session.getInitCalls(), 1);
    EXPECT_EQ(session.getProductFolder(), "QOR Orbis2");
    EXPECT_EQ(session.getWebId(), "Orbis2");
    EXPECT_EQ(session.getVersionCode(), 0x00010009u);
    EXPECT_EQ(session.getHostValue(), 0);
    EXPECT_EQ(session.getInterfaceName(), "VST3");
    EXPECT_EQ(session.getDestroyCalls(), 1);
    // A null name is stored as an empty string and replaces the earlier "VST3".
    session.setInterfaceName(nullptr);
    EXPECT_EQ(session.getInterfaceName(), "");
}

TEST(UpdateStub, IconViewAtThePosition) {
    CFrame* frame = new CFrame(CRect(0, 0, 700, 300), nullptr, nullptr);
    COrielSession session(1);
    CView* icon = createUpdateViews(frame, CPoint(2, 2), &session);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getViewSize(), CRect(2, 2, 102, 42));
    EXPECT_EQ(icon->getParentView(), frame);
    // Without a frame there is nothing to add the view to, so none is returned.
    EXPECT_EQ(createUpdateViews(nullptr, CPoint(2, 2), &session), nullptr);
    frame->removeAll(true);
    frame->forget();
}
