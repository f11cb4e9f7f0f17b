// The controls of the Open Draft dialog (opendraft.h), for the programs'
// resource scripts and the dialog's procedure.
#pragma once

#define IDC_DRAFTLIST 150
#define IDC_DRAFTDELETE 151
