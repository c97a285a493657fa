/*
 * Builds the main window over the session, lets it accept dropped files and shows the overview
 * beside it.
 */
#include "app/windows.h"

#include "app/main_window.h"
#include "app/overview_window.h"
#include "app/outside_files.h"

namespace tsx {

std::unique_ptr<TForm1> createForms(Session& session)
{
    auto main = std::make_unique<TForm1>(session);
    acceptFileDrops(*main);
    main->Form3->showBesideOwner();
    return main;
}

}  // namespace tsx
