#include "client/room/DeviceRelay.h"

void RegisterDeviceRelay(CRelayTable& table, IDeviceRelayReceiver& receiver)
{
    IDeviceRelayReceiver* to = &receiver;
    // Our settings are shown to those the member menus offer them to.
    table.Register(TD_GET_PARAM, 0, RelaySender::ChairOrPresenter,
                   [to](const RelayedData& r) { to->OnDeviceParamRequest(r.sender); });
    table.Register(
        TD_RESP_PARAM, kRespDeviceParamSize, RelaySender::Anyone,
        [to](const RelayedData& r) {
            to->OnDeviceParamAnswer(
                {r.sender, std::span<const BYTE, kRespDeviceParamSize>(r.data, kRespDeviceParamSize)});
        },
        kRespDeviceParamSize);
    // Only the chair changes another member's devices.
    table.Register(
        TD_SET_PARAM, kSetDeviceParamSize, RelaySender::Chair,
        [to](const RelayedData& r) {
            to->OnDeviceParamSet({r.sender, std::span<const BYTE, kSetDeviceParamSize>(r.data, kSetDeviceParamSize)});
        },
        kSetDeviceParamSize);
    // Another member's camera is steered by those the video menu offers it to.
    table.Register(TD_CAMERA_CONTROL, 2, RelaySender::ChairOrPresenter, [to](const RelayedData& r) {
        to->OnCameraControl({r.sender, static_cast<signed char>(r.data[0]), r.data[1]});
    });
}
