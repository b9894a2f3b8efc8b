#include "core/BackgroundPass.h"

#include "process/PassPriority.h"

#include <QPointer>

namespace tarnhalt {

BackgroundPass::BackgroundPass(QObject* parent) : QObject(parent)
{
    // One thread, which runs nothing but passes; each pass lowers its
    // thread's priority itself.
    pool_.setMaxThreadCount(1);
}

BackgroundPass::~BackgroundPass()
{
    pool_.waitForDone();
}

bool BackgroundPass::start(std::function<SampleBatch()> pass)
{
    if (inFlight_)
        return false;
    inFlight_ = true;
    const std::uint64_t number = ++started_;
    QPointer<BackgroundPass> self(this);
    pool_.start([self, pass = std::move(pass), number] {
        lowerPassThreadPriority();
        SampleBatch batch = pass();
        // Back on the owner's thread; dropped if this object has gone meanwhile.
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, batch = std::move(batch), number] {
                    if (!self)
                        return;
                    self->inFlight_ = false;
                    Q_EMIT self->finished(batch, number);
                },
                Qt::QueuedConnection);
    });
    return true;
}

}  // namespace tarnhalt
