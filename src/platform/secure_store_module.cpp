// The secure store module: the store on qtkeychain, loaded by the program when the secure store is first used (see
// platform_devices.h), apart from the devices module so that reading a stored password loads qtkeychain alone.
#include "keychain_secure_store.h"
#include "platform_devices.h"

extern "C" Q_DECL_EXPORT SecureStore *veltaroSecureStore(const QString *service)
{
    return new KeychainSecureStore(*service);
}
