#pragma once

#include "ui/dashboard/ApplicationList.h"
#include "ui/dashboard/ApplicationRow.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/SampleDashboard.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tarnhalt::test {

// A dashboard on a sample model. Shown, it starts a sampling pass of its
// own (over an empty fake workspace); shown() waits for that pass, so that
// the batches a test applies afterwards are the only ones.
struct DashboardScene {
    SampleDashboard sample;
    DashboardView view{*sample.model};

    MonitorModel& model() { return *sample.model; }

    void shown()
    {
        ASSERT_TRUE(sample.afterPass([&] {
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        }));
    }

    ApplicationRow* row(const ApplicationSnapshot& app) const { return view.list()->rowFor(app.id()); }
    ApplicationRow* row(int index) const { return view.list()->rows().at(static_cast<size_t>(index)); }
};

}  // namespace tarnhalt::test
