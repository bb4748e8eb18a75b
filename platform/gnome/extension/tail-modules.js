export default class QuendelExtension extends Extension {
    enable() {
        this._bridge = new QuendelBridge('modules');
        this._bridge.enable();
    }

    disable() {
        this._bridge.disable();
        this._bridge = null;
    }
}
