// STAND-IN for the pump manager's creation and removal and for the data
// envelope: creates and deletes the pump of a record directly through its
// entries, without the replacement event, the status watch or the period's
// data path.  Records whose pump is not built answer
// "cannot create" through their create entry.
#include "controller/stream/standin/strm_standins.h"
#include "controller/stream/strm_internal.h"

StandinPumpManager g_standinPumpManager;
uint32_t CurrentModemProtocol;
uint32_t DPCreated;

int32_t STRM_MDM_CreateDP(uint32_t side, uint32_t record)
{
    StandinPumpManager &m = g_standinPumpManager;
    m.creates++;
    m.lastSide = side;
    m.lastRecord = record;
    STRM_STAT_SetDP(record);
    int32_t result = -1;
    if (record < STRM_DP_COUNT && ModemProtocolDataBase[record].Create) {
        ModemProtocolRecord &r = ModemProtocolDataBase[record];
        uint32_t mode = side == STRM_SIDE_ORIGINATE ? r.side1Mode : r.side2Mode;
        result = r.Create(mode, r.bitRate);
    }
    m.lastCreateResult = result;
    if (result == 0) {
        CurrentModemProtocol = record;
        DPCreated = 1;
        ModemProtocolDataBase[record].linkPhase = STRM_LINK_CREATED;
        RegisterDPChange(record);
    }
    return 0;
}

int32_t STRM_MDM_RemoveDP(void)
{
    if (!DPCreated)
        return 0;
    g_standinPumpManager.removes++;
    ModemProtocolRecord &r = ModemProtocolDataBase[CurrentModemProtocol];
    if (r.Delete)
        r.Delete();
    r.linkPhase = STRM_LINK_NOT_CREATED;
    DPCreated = 0;
    return 0;
}

void STRM_MDM_InitStatistics(void) {}
void EnableV42Deletion(void) {}
void ClearDisconnectionDelayFlag(void) {}
void SetForceStreamModeOnCreateDPFlag(uint32_t value)
{
    g_standinPumpManager.forceStreamMode = value;
}
void RequestUnnecessaryDriversUnloading(void) {}
void CancelDriversUnloadingRequests(void) {}

void TryUpdatingStatistics(uint32_t record)
{
    if (DPCreated && record < STRM_DP_COUNT)
        InitiateStatisticsUpdate(ModemProtocolDataBase[record].UpdateStatistics);
}

void QRB_HW_StartStream(void)
{
    g_standinPumpManager.streamStarts++;
    StartParam start = {8000, 160, 1, 0, 0, 1, 0, 0, 1, 0, 2, 0};
    HW_Start(&start);
}

// No replacement is ever scheduled.
void DataPumpReplacementHandler(void *) {}

void QRB_HW_StopStream(uint32_t)
{
    g_standinPumpManager.streamStops++;
    HW_Stop();
}

void STRM_MDM_ActivateDataPumpProcess(void)
{
    g_standinPumpManager.pumpPeriods++;
    if (g_standinPumpManager.during)
        g_standinPumpManager.during();
}
void HandleStrmMdmSubMode(void) {}
// No packing without the data envelope.
void InitPackingMode(uint32_t, uint32_t) {}
