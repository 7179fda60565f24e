/*
 * Keeps one shared context, whose ports stay null until assigned.
 */
#include "app_context.h"

AppContext &AppContext::instance()
{
    static AppContext context;
    return context;
}
