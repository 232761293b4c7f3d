/*
 * Shows notifications on Windows as toasts and turns clicks and typed text into the responded
 * signal. Both builds share toastXml(), which writes the toast's document, and
 * toastActivationResponse(), which reads back the arguments text that document carried. With the
 * C++/WinRT headers one class calls the projected types; without them WindowsNotificationCenter
 * goes through hand-declared interfaces and turns to a tray balloon when the runtime refuses.
 * Toast activations come in on a pool thread and are queued to the notification centre's own
 * thread before the signal is emitted. initialize() has to run before show() and cancel().
 */
#include "platform/notification_center.h"
#include "platform/toast_activation.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include "utils/windows_log.h"

#include <windows.h>
#include <inspectable.h>
#include <shellapi.h>
#include <winstring.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <type_traits>

// C++/WinRT comes with the Windows SDK; mingw-w64 has no such headers, and a
// build with it reaches the same classes through a small layer over their
// ABI below.
#if __has_include(<winrt/Windows.UI.Notifications.h>)
#define VELMINA_HAVE_TOASTS 1
#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.Foundation.Collections.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.UI.Notifications.h>
#endif

namespace velmina {

namespace {

// toHtmlEscaped() replaces angle brackets, ampersands and double quotes but not the apostrophe, so
// attributes in the toast document must stay in double quotes.
QString escapeXml(const QString &text) { return text.toHtmlEscaped(); }

} // namespace

QString toastXml(const NotificationContent &c)
{
    // Both texts go into one arg() call, which fills the places in a single pass. In chained calls
    // a title containing %2 would have the body put into it.
    QString visual = QStringLiteral("<binding template=\"ToastGeneric\"><text>%1</text><text>%2</text>")
                         .arg(escapeXml(c.title), escapeXml(c.body));
    if (c.imagePath)
        visual += QStringLiteral("<image placement=\"appLogoOverride\" hint-crop=\"circle\" alt=\"\" src=\"%1\"/>")
                      .arg(escapeXml(QUrl::fromLocalFile(*c.imagePath).toString()));
    visual += QStringLiteral("</binding>");
    QString actions;
    if (c.input || c.button) {
        actions = QStringLiteral("<actions>");
        if (c.input)
            actions += QStringLiteral("<input id=\"%1\" type=\"text\" placeHolderContent=\"%2\"/>")
                           .arg(escapeXml(c.input->id), escapeXml(c.input->placeholder));
        // The arguments join the button's id and its own arguments with a bar: id reply with 42
        // becomes reply|42, which toastActivationResponse() splits again. With a text box,
        // hint-inputId ties the button to it.
        if (c.button)
            actions += QStringLiteral("<action content=\"%1\" arguments=\"%2\" activationType=\"foreground\"%3/>")
                           .arg(escapeXml(c.button->label), escapeXml(c.button->id + QLatin1Char('|') + c.button->arguments),
                                c.input ? QStringLiteral(" hint-inputId=\"%1\"").arg(escapeXml(c.input->id)) : QString());
        actions += QStringLiteral("</actions>");
    }
    const QString audio = c.silent
        ? QStringLiteral("<audio src=\"ms-winsoundevent:Notification.Default\" silent=\"true\" loop=\"false\"/>")
        : QString();
    return QStringLiteral("<toast launch=\"%1\"><visual>%2</visual>%3%4</toast>")
        .arg(escapeXml(c.payload), visual, actions, audio);
}

NotificationResponse toastActivationResponse(int notificationId, const QString &arguments,
                                             QHash<QString, QString> inputs)
{
    NotificationResponse response;
    response.notificationId = notificationId;
    // A button's arguments are its id, a bar and the payload; a click on the
    // toast brings the launch text, which is the payload alone. A payload is
    // JSON (or a download's number), so it never starts with an id and a bar.
    static const QRegularExpression button(QStringLiteral("^([a-z_]+)\\|"));
    // reply|42 gives the action reply and the payload 42, while 42 alone gives no action and the
    // payload 42. Ids may hold only lower-case letters and underscores: Reply2|42 would not match
    // and would come back whole as a payload.
    const QRegularExpressionMatch match = button.match(arguments);
    if (match.hasMatch())
        response.actionId = match.captured(1);
    // The match length includes the bar, so the payload starts right after it; reply| leaves it
    // empty, and response.payload then stays unset.
    const QString payload = match.hasMatch() ? arguments.mid(match.capturedLength()) : arguments;
    if (!payload.isEmpty())
        response.payload = payload;
    response.inputs = std::move(inputs);
    return response;
}

#ifdef VELMINA_HAVE_TOASTS
namespace {

namespace wn = winrt::Windows::UI::Notifications;
namespace xml = winrt::Windows::Data::Xml::Dom;

// Toasts in the Windows notification centre, tagged with the app's id so a
// new toast with the same id replaces the shown one.
class ToastNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> initialize(NotificationAppIdentity identity) override
    {
        m_appId = identity.appUserModelId.toStdWString();
        // A refusal by the runtime is thrown as a C++/WinRT exception and reaches whoever awaits
        // the task; m_notifier then stays null, and show(), cancel() and activeIds() throw
        // NotificationUnavailable.
        m_notifier = wn::ToastNotificationManager::CreateToastNotifier(winrt::hstring(m_appId));
        co_return true;
    }

    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override { co_return std::nullopt; }

    QCoro::Task<> show(NotificationContent content) override
    {
        if (!m_notifier)
            throw NotificationUnavailable("the notifications are not initialised");
        xml::XmlDocument document;
        document.LoadXml(winrt::hstring(toastXml(content).toStdWString()));
        wn::ToastNotification toast(document);
        toast.Tag(winrt::hstring(QString::number(content.id).toStdWString()));
        // The handler can run long after this coroutine has ended and its content is gone, so it
        // captures copies.
        const int id = content.id;
        QPointer<ToastNotificationCenter> self(this);
        toast.Activated([self, id, payload = content.payload](const wn::ToastNotification &,
                                                             const winrt::Windows::Foundation::IInspectable &args) {
            // The payload is the launch text, so if the event brings no readable arguments the
            // activation still counts as a click on the toast itself.
            QString arguments = payload;
            QHash<QString, QString> inputs;
            if (auto activated = args.try_as<wn::ToastActivatedEventArgs>()) {
                arguments = QString::fromStdWString(std::wstring(activated.Arguments()));
                for (const auto &pair : activated.UserInput())
                    if (auto text = pair.Value().try_as<winrt::Windows::Foundation::IPropertyValue>())
                        inputs.insert(QString::fromStdWString(std::wstring(pair.Key())),
                                      QString::fromStdWString(std::wstring(text.GetString())));
            }
            const NotificationResponse response = toastActivationResponse(id, arguments, std::move(inputs));
            // Windows raises this on a pool thread.
            QMetaObject::invokeMethod(
                self.data(),
                [self, response] {
                    if (self)
                        Q_EMIT self->responded(response);
                },
                Qt::QueuedConnection);
        });
        m_notifier.Show(toast);
        co_return;
    }

    QCoro::Task<> cancel(int id) override
    {
        if (!m_notifier)
            throw NotificationUnavailable("the notifications are not initialised");
        wn::ToastNotificationManager::History().Remove(winrt::hstring(QString::number(id).toStdWString()),
                                                       winrt::hstring(), winrt::hstring(m_appId));
        co_return;
    }

    QCoro::Task<QList<int>> activeIds() override
    {
        if (!m_notifier)
            throw NotificationUnavailable("the notifications are not initialised");
        QList<int> ids;
        // Windows keeps the list, so nothing is tracked here; each tag is the decimal id set by
        // show().
        for (const auto &toast : wn::ToastNotificationManager::History().GetHistory(winrt::hstring(m_appId)))
            ids.append(QString::fromStdWString(std::wstring(toast.Tag())).toInt());
        co_return ids;
    }

private:
    std::wstring m_appId;
    // The type has no empty default, so nullptr marks a centre that is not initialised.
    wn::ToastNotifier m_notifier{nullptr};
};

} // namespace

std::unique_ptr<NotificationCenter> createSystemNotificationCenter()
{
    return std::make_unique<ToastNotificationCenter>();
}
#else
namespace {

// The Windows Runtime's notification classes through their ABI, declared
// here from the platform's published interface definitions (mingw-w64 has
// roapi.h and winstring.h, but no headers for these classes). Only the
// methods called are named; the others keep their places in the tables.
constexpr GUID kIidToastManagerStatics = {0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
// An interface id and the struct declared for it below belong together: the runtime returns the
// table for the id, and a cast lays the struct over it. Changing one without the other would call
// the wrong function.
constexpr GUID kIidToastFactory = {0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
constexpr GUID kIidToast2 = {0x9dfb9fd1, 0x143a, 0x490e, {0x90, 0xbf, 0xb9, 0xfb, 0xa7, 0x13, 0x2d, 0xe7}};
constexpr GUID kIidXmlDocument = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
constexpr GUID kIidXmlDocumentIo = {0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
// The activation: the toast's event, its handler's (TypedEventHandler of
// ToastNotification and Object), the event's arguments and typed inputs.
constexpr GUID kIidToast = {0x997e2675, 0x059e, 0x4e60, {0x8b, 0x06, 0x17, 0x60, 0x91, 0x7c, 0x8b, 0x80}};
constexpr GUID kIidActivatedHandler = {0xab54de2d, 0x97d9, 0x5528, {0xb6, 0xad, 0x10, 0x5a, 0xfe, 0x15, 0x65, 0x30}};
constexpr GUID kIidActivatedArgs = {0xe3bf92f3, 0xc197, 0x436f, {0x82, 0x65, 0x06, 0x25, 0x82, 0x4f, 0x8d, 0xac}};
constexpr GUID kIidActivatedArgs2 = {0xab7da512, 0xcc61, 0x568e, {0x81, 0xbe, 0x30, 0x4a, 0xc3, 0x10, 0x38, 0xfa}};
constexpr GUID kIidTextToObjectMap = {0x1b0d3570, 0x0877, 0x5ec2, {0x8a, 0x2c, 0x3b, 0x95, 0x39, 0x50, 0x6a, 0xca}};
constexpr GUID kIidPropertyValue = {0x4bd682dd, 0x7554, 0x40e9, {0x9a, 0x9b, 0x82, 0x65, 0x4e, 0xde, 0x7e, 0x62}};
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Answering to this id tells COM that the handler may be called directly from any apartment,
// without a proxy.
constexpr GUID kIidAgileObject = {0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

struct EventToken {
    __int64 value = 0;
};

// In these structs the order of the virtual methods is the binary contract. IUnknown and
// IInspectable fill slots 0 to 5, so the first method here is slot 6; a new method before the last
// one, or a virtual destructor, would shift the calls.
struct IToastNotifierAbi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Show(IInspectable *notification) = 0;
};
// The first method is never called; it holds slot 6 so that CreateToastNotifierWithId lands in
// slot 7.
struct IToastManagerStaticsAbi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifierAbi **notifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING appId, IToastNotifierAbi **notifier) = 0;
};
struct IToastFactoryAbi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IInspectable *content, IInspectable **notification) = 0;
};
struct IToast2Abi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Tag(HSTRING tag) = 0;
};
struct IXmlDocumentIoAbi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};
struct IToastAbi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IInspectable **content) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(IInspectable *time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(IInspectable **time) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Dismissed(IUnknown *handler, EventToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Activated(IUnknown *handler, EventToken *token) = 0;
};
// Event handlers derive from IUnknown alone, so Invoke is slot 3; deriving this from IInspectable
// would make Windows call the wrong method.
struct IActivatedHandlerAbi : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable *sender, IInspectable *args) = 0;
};
struct IActivatedArgsAbi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING *arguments) = 0;
};
struct IActivatedArgs2Abi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_UserInput(IInspectable **inputs) = 0;
};
struct ITextToObjectMapAbi : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Lookup(HSTRING key, IInspectable **value) = 0;
};
struct IPropertyValueAbi : IInspectable {
    // get_Type, get_IsNumericScalar and the eleven number and flag getters
    // come before the text.
    virtual HRESULT STDMETHODCALLTYPE unused0() = 0;
    // Thirteen placeholders fill slots 6 to 18, so GetString is slot 19. They are never called and
    // so need no parameters.
    virtual HRESULT STDMETHODCALLTYPE unused1() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused2() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused5() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused6() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused7() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused8() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused9() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused10() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused11() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused12() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(HSTRING *text) = 0;
};

// The runtime's entry points, from combase.dll when the system has it.
struct Runtime {
    using CreateString = HRESULT(WINAPI *)(PCNZWCH, UINT32, HSTRING *);
    using DeleteString = HRESULT(WINAPI *)(HSTRING);
    using GetFactory = HRESULT(WINAPI *)(HSTRING, REFIID, void **);
    using Activate = HRESULT(WINAPI *)(HSTRING, IInspectable **);
    using RawText = PCWSTR(WINAPI *)(HSTRING, UINT32 *);
    CreateString createString = nullptr;
    DeleteString deleteString = nullptr;
    RawText rawText = nullptr;
    GetFactory getFactory = nullptr;
    Activate activate = nullptr;

    static const Runtime &get()
    {
        // The static is filled once, even when the first calls come from several threads, and the
        // library is never released, so the pointers stay valid until the process ends.
        static const Runtime runtime = [] {
            Runtime r;
            // The flag limits the search to the system directory, so a combase.dll beside the
            // program is not picked up.
            if (HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
                const auto entry = [combase](auto &slot, const char *name) {
                    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                        reinterpret_cast<void *>(GetProcAddress(combase, name)));
                };
                entry(r.createString, "WindowsCreateString");
                entry(r.deleteString, "WindowsDeleteString");
                entry(r.rawText, "WindowsGetStringRawBuffer");
                entry(r.getFactory, "RoGetActivationFactory");
                entry(r.activate, "RoActivateInstance");
            }
            return r;
        }();
        return runtime;
    }
    bool usable() const { return createString && deleteString && rawText && getFactory && activate; }

    // A text the runtime handed over, which this side then deletes.
    QString take(HSTRING text) const
    {
        if (!text)
            return {};
        UINT32 length = 0;
        const PCWSTR chars = rawText(text, &length);
        // The characters belong to the HSTRING, so they are copied before it is deleted. The
        // explicit length keeps any null characters inside the text.
        QString taken = QString::fromWCharArray(chars, static_cast<qsizetype>(length));
        deleteString(text);
        return taken;
    }
};

// An HSTRING that goes with its scope.
class RuntimeText {
public:
    explicit RuntimeText(const QString &text)
    {
        // The length is counted in UTF-16 units, which is what wchar_t holds on Windows. On
        // failure m_text stays null, which the runtime takes for an empty text.
        const std::wstring wide = text.toStdWString();
        if (FAILED(Runtime::get().createString(wide.c_str(), static_cast<UINT32>(wide.size()), &m_text)))
            m_text = nullptr;
    }
    ~RuntimeText()
    {
        if (m_text)
            Runtime::get().deleteString(m_text);
    }
    RuntimeText(const RuntimeText &) = delete;
    RuntimeText &operator=(const RuntimeText &) = delete;
    HSTRING get() const { return m_text; }

private:
    HSTRING m_text = nullptr;
};

// Owns one reference to a COM object and releases it at the end of its scope. It never calls
// AddRef: p is filled through put() by calls that hand over a reference already counted, and
// passing p itself on only lends it.
template <typename T>
struct ComRef {
    T *p = nullptr;
    ComRef() = default;
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    ~ComRef() { reset(); }
    void reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    void **put()
    {
        // An old reference is released first, as the callee overwrites the pointer without looking
        // at it.
        reset();
        return reinterpret_cast<void **>(&p);
    }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// The cast to unsigned keeps failure codes, which are negative, as eight hex digits:
// HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) prints as 0x8007007f.
QString hresultText(HRESULT hr) { return QStringLiteral("0x%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0')); }

// A toast's activation handler: Windows calls it on a pool thread with the
// activated element's arguments and the toast's typed inputs.
class ActivationHandler final : public IActivatedHandlerAbi {
public:
    using Activated = std::function<void(QString arguments, QHash<QString, QString> inputs)>;
    ActivationHandler(QString inputId, Activated activated)
        : m_inputId(std::move(inputId))
        , m_activated(std::move(activated))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualGUID(iid, kIidUnknown) || IsEqualGUID(iid, kIidAgileObject) || IsEqualGUID(iid, kIidActivatedHandler)) {
            *out = static_cast<IActivatedHandlerAbi *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is taken into a local because the object, and m_references with it, is gone
        // after the delete.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Invoke(IInspectable *, IInspectable *args) override
    {
        const Runtime &runtime = Runtime::get();
        QString arguments;
        QHash<QString, QString> inputs;
        ComRef<IActivatedArgsAbi> activated;
        // Each step that fails leaves its result empty instead of failing the call, so a click is
        // still reported, at worst without action, payload or typed text.
        if (args && SUCCEEDED(args->QueryInterface(kIidActivatedArgs, activated.put()))) {
            HSTRING text = nullptr;
            if (SUCCEEDED(activated->get_Arguments(&text)))
                arguments = runtime.take(text);
        }
        ComRef<IActivatedArgs2Abi> withInputs;
        ComRef<IInspectable> valueSet;
        ComRef<ITextToObjectMapAbi> map;
        // The conditions run left to right and stop at the first failure, so each pointer is used
        // only after the call that filled it succeeded. The input set is also tested for null,
        // since a successful call can return none.
        if (!m_inputId.isEmpty() && args && SUCCEEDED(args->QueryInterface(kIidActivatedArgs2, withInputs.put()))
            && SUCCEEDED(withInputs->get_UserInput(reinterpret_cast<IInspectable **>(valueSet.put()))) && valueSet
            && SUCCEEDED(valueSet->QueryInterface(kIidTextToObjectMap, map.put()))) {
            RuntimeText key(m_inputId);
            ComRef<IInspectable> value;
            ComRef<IPropertyValueAbi> property;
            HSTRING text = nullptr;
            if (SUCCEEDED(map->Lookup(key.get(), reinterpret_cast<IInspectable **>(value.put()))) && value
                && SUCCEEDED(value->QueryInterface(kIidPropertyValue, property.put()))
                && SUCCEEDED(property->GetString(&text)))
                inputs.insert(m_inputId, runtime.take(text));
        }
        // This still runs on the pool thread, so the callback has to move to the right thread
        // itself.
        m_activated(std::move(arguments), std::move(inputs));
        return S_OK;
    }

private:
    // Private, so that the object can only be created with new and destroyed by Release().
    ~ActivationHandler() = default;
    // Starts at 1 for the creator's own reference. ToastNotifier::show() goes from 1 to 2 when the
    // toast takes the handler and back to 1 with its Release(); if registering fails, that
    // Release() frees the handler.
    std::atomic<ULONG> m_references{1};
    QString m_inputId;
    Activated m_activated;
};

// The toast manager's notifier for the app's id; empty with the reason when
// the runtime refuses (no runtime, or the class not registered).
struct ToastNotifier {
    // Both are filled by open(), and show() uses them without a check, so it may run only after
    // open() succeeded.
    ComRef<IToastNotifierAbi> notifier;
    ComRef<IToastFactoryAbi> factory;

    HRESULT open(const QString &appId)
    {
        const Runtime &runtime = Runtime::get();
        // Tested before the first RuntimeText, whose constructor calls createString without
        // checking it.
        if (!runtime.usable())
            return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
        ComRef<IToastManagerStaticsAbi> manager;
        RuntimeText managerClass(QStringLiteral("Windows.UI.Notifications.ToastNotificationManager"));
        HRESULT hr = runtime.getFactory(managerClass.get(), kIidToastManagerStatics, manager.put());
        if (FAILED(hr))
            return hr;
        RuntimeText id(appId);
        hr = manager->CreateToastNotifierWithId(id.get(), reinterpret_cast<IToastNotifierAbi **>(notifier.put()));
        if (FAILED(hr))
            return hr;
        RuntimeText toastClass(QStringLiteral("Windows.UI.Notifications.ToastNotification"));
        return runtime.getFactory(toastClass.get(), kIidToastFactory, factory.put());
    }

    HRESULT show(const NotificationContent &content, ActivationHandler::Activated activated)
    {
        const Runtime &runtime = Runtime::get();
        ComRef<IInspectable> document;
        RuntimeText documentClass(QStringLiteral("Windows.Data.Xml.Dom.XmlDocument"));
        HRESULT hr = runtime.activate(documentClass.get(), reinterpret_cast<IInspectable **>(document.put()));
        if (FAILED(hr))
            return hr;
        // The text is loaded through one interface of the document and the toast is made from
        // another. They are different pointers to the same object, and CreateToastNotification
        // needs the one asked for as kIidXmlDocument below.
        ComRef<IXmlDocumentIoAbi> loader;
        if (FAILED(hr = document->QueryInterface(kIidXmlDocumentIo, loader.put())))
            return hr;
        RuntimeText xml(toastXml(content));
        if (FAILED(hr = loader->LoadXml(xml.get())))
            return hr;
        ComRef<IInspectable> typed;
        if (FAILED(hr = document->QueryInterface(kIidXmlDocument, typed.put())))
            return hr;
        ComRef<IInspectable> toast;
        if (FAILED(hr = factory->CreateToastNotification(typed.p, reinterpret_cast<IInspectable **>(toast.put()))))
            return hr;
        // A toast without the tag interface is still shown; it just cannot replace an earlier one
        // with the same id.
        ComRef<IToast2Abi> tagged;
        if (SUCCEEDED(toast->QueryInterface(kIidToast2, tagged.put()))) {
            RuntimeText tag(QString::number(content.id));
            tagged->put_Tag(tag.get());
        }
        ComRef<IToastAbi> events;
        if (SUCCEEDED(toast->QueryInterface(kIidToast, events.put()))) {
            // The toast holds the handler from here; the token is not kept,
            // since the handler lives as long as the toast.
            auto *handler = new ActivationHandler(content.input ? content.input->id : QString(), std::move(activated));
            EventToken token;
            events->add_Activated(handler, &token);
            handler->Release();
        }
        return notifier->Show(toast.p);
    }
};

// The tray icon's balloon: where the runtime refuses toasts. It has no
// reply box and no buttons; a click on it opens what it is about, and so
// does a click on its icon, which is there only for the balloons, until it
// is cancelled (a shell that tells no click on the balloon itself, as
// Wine's, still has that way to it).
class TrayBalloon {
public:
    static constexpr UINT kCallbackMessage = WM_APP + 41;

    ~TrayBalloon()
    {
        // The icon goes before the window, because the shell finds it by the window handle and id
        // from base().
        if (m_added) {
            NOTIFYICONDATAW data = base();
            Shell_NotifyIconW(NIM_DELETE, &data);
        }
        if (m_window)
            DestroyWindow(m_window);
    }

    bool show(const NotificationContent &content, std::function<void()> clicked)
    {
        if (!ensureIcon())
            return false;
        // There is one click target at a time: a new balloon takes over the clicks from the one
        // before.
        m_clicked = std::move(clicked);
        NOTIFYICONDATAW data = base();
        data.uFlags = NIF_INFO;
        copyInto(data.szInfoTitle, content.title);
        // The shell treats an empty balloon text as a request to remove the balloon, so an empty
        // body is sent as a space.
        copyInto(data.szInfo, content.body.isEmpty() ? QStringLiteral(" ") : content.body);
        data.dwInfoFlags = NIIF_INFO | (content.silent ? NIIF_NOSOUND : 0);
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }

    void hide()
    {
        // The icon stays in the tray, so the callback is cleared to make later clicks on it do
        // nothing.
        m_clicked = nullptr;
        if (!m_added)
            return;
        NOTIFYICONDATAW data = base();
        // base() leaves szInfo empty, and with NIF_INFO that takes the balloon down.
        data.uFlags = NIF_INFO;
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }

private:
    template <std::size_t N>
    static void copyInto(wchar_t (&target)[N], const QString &text)
    {
        // N is the array's length, so at most N - 1 units are copied: szInfoTitle holds 64, so an
        // 80-unit title is cut to 63 and a null. Filling with nulls first ends shorter texts too.
        const std::wstring wide = text.left(static_cast<qsizetype>(N) - 1).toStdWString();
        std::fill(std::begin(target), std::end(target), L'\0');
        std::copy_n(wide.begin(), std::min(wide.size(), N - 1), target);
    }

    NOTIFYICONDATAW base() const
    {
        // The value initialisation zeroes all fields, so callers set just what they flag. The
        // window and uID together name the icon, so every call has to use the same pair.
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = m_window;
        data.uID = 1;
        return data;
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == kCallbackMessage
            && (LOWORD(lParam) == NIN_BALLOONUSERCLICK || LOWORD(lParam) == WM_LBUTTONUP)) {
            // Null until ensureIcon() has stored the pointer, which it can do only after the
            // window exists.
            auto *self = reinterpret_cast<TrayBalloon *>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self && self->m_clicked)
                self->m_clicked();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    bool ensureIcon()
    {
        // Window and icon are made on the first balloon and kept. If adding the icon fails, the
        // window remains and the next call retries only the icon.
        if (m_added)
            return true;
        if (!m_window) {
            static const wchar_t kClass[] = L"VelminaNotificationBalloon";
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &TrayBalloon::windowProcedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kClass;
            RegisterClassW(&windowClass);
            // A message-only window is never visible and takes the shell's messages on the thread
            // that created it, so that thread must run a message loop for clicks to arrive.
            m_window = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                       nullptr);
            if (!m_window)
                return false;
            SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        NOTIFYICONDATAW data = base();
        data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
        data.uCallbackMessage = kCallbackMessage;
        data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
        if (!data.hIcon)
            data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        copyInto(data.szTip, QStringLiteral("Velmina"));
        m_added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        return m_added;
    }

    HWND m_window = nullptr;
    bool m_added = false;
    std::function<void()> m_clicked;
};

// Toasts through the runtime where it has them; where it refuses, the tray
// icon's balloon, said once in the log.
class WindowsNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> initialize(NotificationAppIdentity identity) override
    {
        const HRESULT hr = m_toasts.open(identity.appUserModelId);
        // A refusal is not reported as false: the balloons take over, so this always returns true.
        if (FAILED(hr))
            useBalloons(QStringLiteral("the toast manager cannot be activated (%1)").arg(hresultText(hr)));
        m_ready = true;
        co_return true;
    }

    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override { co_return std::nullopt; }

    QCoro::Task<> show(NotificationContent content) override
    {
        if (!m_ready)
            throw NotificationUnavailable("the notifications are not initialised");
        // A refused toast falls through to the balloon below with the same content, so the
        // notification is not lost. Once m_balloons is set, later calls go straight to the
        // balloon.
        if (!m_balloons) {
            QPointer<WindowsNotificationCenter> self(this);
            const int id = content.id;
            const HRESULT hr = m_toasts.show(content, [self, id](QString arguments, QHash<QString, QString> inputs) {
                // Windows raises this on a pool thread.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, id, arguments, inputs] {
                        // The centre may be destroyed between the queueing and this call, so self
                        // is tested here, on the centre's own thread.
                        if (self)
                            Q_EMIT self->responded(toastActivationResponse(id, arguments, inputs));
                    },
                    Qt::QueuedConnection);
            });
            if (SUCCEEDED(hr))
                co_return;
            useBalloons(QStringLiteral("a toast was refused (%1)").arg(hresultText(hr)));
        }
        // No queueing here: the balloon's window procedure runs on the thread that made the
        // window.
        QPointer<WindowsNotificationCenter> self(this);
        const int id = content.id;
        const QString payload = content.payload;
        // A click on the balloon is a click on the toast: its launch text.
        const bool shown = m_balloon.show(content, [self, id, payload] {
            if (self)
                Q_EMIT self->responded(toastActivationResponse(id, payload, {}));
        });
        if (!shown)
            throw NotificationUnavailable("the tray icon cannot show a balloon");
        // Set only after the balloon is up. It holds a single id: after 3 and then 5, only 5 is
        // remembered, as the icon shows one balloon at a time.
        m_balloonId = id;
        co_return;
    }

    QCoro::Task<> cancel(int id) override
    {
        if (!m_ready)
            throw NotificationUnavailable("the notifications are not initialised");
        if (m_balloons && m_balloonId == id) {
            m_balloon.hide();
            m_balloonId.reset();
        }
        co_return;
    }

    QCoro::Task<QList<int>> activeIds() override
    {
        QList<int> ids;
        if (m_balloonId)
            ids.append(*m_balloonId);
        co_return ids;
    }

private:
    void useBalloons(const QString &why)
    {
        // Nothing sets this back to false, so the change lasts as long as the object and, as
        // show() then skips toasts, the log line is not repeated.
        m_balloons = true;
        WindowsLog::write(QStringLiteral("Notifications: %1; the tray icon's balloons show them instead").arg(why));
    }

    ToastNotifier m_toasts;
    TrayBalloon m_balloon;
    bool m_ready = false;
    bool m_balloons = false;
    std::optional<int> m_balloonId;
};

} // namespace

std::unique_ptr<NotificationCenter> createSystemNotificationCenter()
{
    return std::make_unique<WindowsNotificationCenter>();
}
#endif

} // namespace velmina
