// Linked into the Qt test programs of the ThreadSanitizer build only. Qt is not built with
// the sanitizer, so the lock under which a call or an event posted to another thread's event
// loop changes hands is invisible to it, and everything the call carries (a lambda's
// captures, the event) would look like a race between the poster and the thread that runs
// it. The entry points our code posts through are taken over here: each marks the hand-off
// (a release where the call is posted, an acquire where it runs) and passes on to Qt's own.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <dlfcn.h>

#include "common/TsanAnnotations.h"

namespace {

template <typename Fn>
Fn QtOwn(const char* symbol)
{
    void* own = dlsym(RTLD_NEXT, symbol);
    if (own == nullptr)
        qFatal("ThreadSanitizer hand-off marks: Qt has no %s", symbol);
    return reinterpret_cast<Fn>(own);
}

// Stands between Qt and the posted call: Qt counts references to it as to the call itself,
// and whichever thread runs or drops it sees what the poster wrote before posting. The
// thread that runs it publishes what the call wrote, for the thread that drops it last and
// for a poster that waits (a blocking queued call).
class HandedSlot : public QtPrivate::QSlotObjectBase {
public:
    HandedSlot(QtPrivate::QSlotObjectBase* call, void* waiter) : QSlotObjectBase(&Impl), m_call(call), m_waiter(waiter)
    {
        qv::TsanRelease(this);
    }

private:
    static void Impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret)
    {
        auto* self = static_cast<HandedSlot*>(base);
        switch (which) {
        case Destroy:
            qv::TsanAcquire(self);
            self->m_call->destroyIfLastRef();
            delete self;
            break;
        case Call: {
            qv::TsanAcquire(self);
            void* waiter = self->m_waiter;
            self->m_call->call(receiver, args);
            // Last: from here on another thread may drop the slot.
            qv::TsanRelease(self);
            if (waiter)
                qv::TsanRelease(waiter);
            break;
        }
        case Compare: *ret = self->m_call->compare(args); break;
        }
    }

    QtPrivate::QSlotObjectBase* m_call;
    void* m_waiter;
};

// A posted event is delivered through notify on the receiver's thread.
bool OnNotify(void** data)
{
    qv::TsanAcquire(data[1]);
    return false;
}

[[maybe_unused]] const bool kRegistered = QInternal::registerCallback(QInternal::EventNotifyCallback, &OnNotify);

}  // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    using Fn = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const Fn own =
        QtOwn<Fn>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    int waiter = 0;
    const bool blocking = type == Qt::BlockingQueuedConnection;
    const bool done = own(object, new HandedSlot(slot, blocking ? &waiter : nullptr), type, ret);
    if (blocking)
        qv::TsanAcquire(&waiter);
    return done;
}

void QTimer::singleShotImpl(int msec, Qt::TimerType timerType, const QObject* receiver,
                            QtPrivate::QSlotObjectBase* slot)
{
    using Fn = void (*)(int, Qt::TimerType, const QObject*, QtPrivate::QSlotObjectBase*);
    static const Fn own =
        QtOwn<Fn>("_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
    own(msec, timerType, receiver, new HandedSlot(slot, nullptr));
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    using Fn = void (*)(QObject*, QEvent*, int);
    static const Fn own = QtOwn<Fn>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    qv::TsanRelease(event);
    own(receiver, event, priority);
}
