import { Cloud, Download, Pencil, RefreshCw, Settings, Trash2, Upload, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invoke } from "../platform/bridge/bridge";
import { useI18n } from "../platform/i18n/I18nProvider";
import { accountSessionSettled, signIn, signOut } from "./account";
import { settingsButtonClass, settingsButtonSmallClass, settingsInputClass } from "../platform/widgets/classes";
import { defaultConfig } from "./defaults";
import {
  cloudSendsSettled,
  createWorkspace,
  deleteWorkspace,
  getActiveWorkspaceId,
  getWorkspaceSyncStatus,
  importFallbackName,
  importWorkspaceText,
  isSignedIn,
  listWorkspaces,
  renameWorkspace,
  syncWorkspaces,
  workspaceFileName,
  workspaceFileText,
  type Workspace,
} from "./workspaces";

export interface WorkspaceDialogProps {
  open: boolean;
  onClose: () => void;
  selectedId: string;
  onSelect: (id: string) => void;
  onChanged: () => void;
}

const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

function download(text: string, name: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

const iconButton = "cursor-pointer rounded p-1 text-[var(--text-dim)] hover:text-[var(--text)]";

export function WorkspaceDialog({ open, onClose, selectedId, onSelect, onChanged }: WorkspaceDialogProps) {
  const { t } = useI18n();
  const [list, setList] = useState<Workspace[]>(() => listWorkspaces(false));
  const [name, setName] = useState("");
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  const [signedIn, setSignedIn] = useState(isSignedIn);
  const [syncing, setSyncing] = useState(false);
  const [token, setToken] = useState("");
  const [accountError, setAccountError] = useState("");
  const chooser = useRef<HTMLInputElement>(null);
  // Enter and Escape end the renaming themselves; the blur that follows when the field
  // goes away must neither rename a second time nor undo an Escape
  const renameOver = useRef(false);

  const refresh = () => {
    setList(listWorkspaces(false));
    onChanged();
  };
  // after a change that reaches the account service: once more when its send has
  // ended, so the row's sync badge shows how it went
  const refreshAfterSends = () => {
    refresh();
    void cloudSendsSettled().then(() => setList(listWorkspaces(false)));
  };

  useEffect(() => {
    if (!open) return;
    setList(listWorkspaces(false));
    setName("");
    renameOver.current = true;
    setRenaming(null);
    setToken("");
    setAccountError("");
    setSignedIn(isSignedIn());
    let live = true;
    void accountSessionSettled().then(() => live && setSignedIn(isSignedIn()));
    return () => {
      live = false;
    };
  }, [open]);

  if (!open) return null;
  const active = getActiveWorkspaceId();

  const create = () => {
    if (!name.trim()) return;
    createWorkspace(name.trim(), defaultConfig());
    setName("");
    refreshAfterSends();
  };

  const startRename = (w: Workspace) => {
    renameOver.current = false;
    setRenaming({ id: w.id, text: w.name });
  };
  const cancelRename = () => {
    renameOver.current = true;
    setRenaming(null);
  };
  const finishRename = () => {
    if (renameOver.current || !renaming || !renaming.text.trim()) return;
    renameOver.current = true;
    renameWorkspace(renaming.id, renaming.text);
    setRenaming(null);
    refreshAfterSends();
  };

  const exportOne = async (w: Workspace) => {
    const text = workspaceFileText(w);
    const fileName = workspaceFileName(w);
    try {
      const path = await invoke<string | null>("plugin:dialog|save", { defaultPath: fileName, filters: JSON_FILTER });
      if (!path) return;
      await invoke("write_file_to_path", { path, contents: text });
    } catch {
      download(text, fileName);
    }
  };

  const importOne = async () => {
    try {
      const path = await invoke<string | null>("plugin:dialog|open", { multiple: false, directory: false, filters: JSON_FILTER });
      if (typeof path === "string" && path) {
        const text = await invoke<string>("read_file_from_path", { path });
        importWorkspaceText(text, importFallbackName(path));
        refresh();
        return;
      }
    } catch {
      // the page's own chooser below
    }
    chooser.current?.click();
  };

  const sync = async () => {
    if (syncing) return;
    setSyncing(true);
    try {
      await syncWorkspaces();
    } catch {
      // failures show only through the badges
    }
    setSyncing(false);
    refresh();
  };

  const account = async (action: () => Promise<void>) => {
    setAccountError("");
    try {
      await action();
      setToken("");
    } catch (e) {
      setAccountError(errorText(e));
    }
    setSignedIn(isSignedIn());
    refresh();
  };

  return (
    <div id="workspace-dialog" className="fixed inset-0 flex items-center justify-center bg-[var(--overlay-bg)]" style={{ zIndex: 100000 }} onClick={onClose}>
      <div className="flex flex-col gap-3 rounded-lg border border-[var(--panel-border)] bg-[var(--panel-bg)] p-4 text-sm text-[var(--text)] shadow-2xl"
        style={{ width: 540, maxHeight: "75vh" }} onClick={(e) => e.stopPropagation()}>
        <div className="flex items-center gap-2 font-semibold">
          <Settings size={16} className="text-[var(--text-dim)]" />
          <span className="flex-1">{t("workspace.title")}{list.length > 0 ? ` (${list.length})` : ""}</span>
          {signedIn && (
            <button type="button" id="workspace-sync" className={`${settingsButtonSmallClass} flex items-center gap-1 font-normal`} onClick={() => void sync()}>
              <RefreshCw size={12} className={syncing ? "animate-spin" : undefined} /> {syncing ? t("workspace.syncing") : t("workspace.syncNow")}
            </button>
          )}
          <button type="button" className={`workspace-import ${iconButton}`} title={t("workspace.import")} onClick={() => void importOne()}>
            <Upload size={15} />
          </button>
          <button type="button" aria-label="Close" className={iconButton} onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div id="workspace-account" data-signed-in={signedIn} className="flex items-center gap-2">
          {signedIn ? (
            <>
              <span id="account-signed-in" className="flex-1 text-[var(--green)]">{t("workspace.signedIn")}</span>
              <button type="button" id="account-sign-out" className={settingsButtonClass} onClick={() => void account(signOut)}>{t("workspace.signOut")}</button>
            </>
          ) : (
            <>
              <input id="account-token" name="accountToken" type="password" autoComplete="off" className={`${settingsInputClass} flex-1`}
                placeholder={t("workspace.accountToken")} aria-label={t("workspace.accountToken")} value={token}
                onChange={(e) => setToken(e.target.value)} onKeyDown={(e) => e.key === "Enter" && token.trim() && void account(() => signIn(token))} />
              <button type="button" id="account-sign-in" className={settingsButtonClass} disabled={!token.trim()} onClick={() => void account(() => signIn(token))}>{t("workspace.signIn")}</button>
            </>
          )}
        </div>
        {accountError && <div id="account-error" className="text-xs text-[var(--red)]">{accountError}</div>}
        <div className="flex gap-2">
          <input name="newWorkspace" className={`${settingsInputClass} flex-1`} placeholder={t("workspace.savePlaceholder")} value={name}
            onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === "Enter" && create()} />
          <button type="button" className={settingsButtonClass} disabled={!name.trim()} onClick={create}>{t("workspace.save")}</button>
        </div>
        <div className="flex flex-col gap-1 overflow-auto">
          {list.length === 0 && <div className="text-[var(--text-dim)]">{t("workspace.empty")}</div>}
          {list.map((w) => {
            const editing = renaming?.id === w.id;
            return (
              <div key={w.id} data-workspace={w.name} className="group flex min-h-8 cursor-pointer items-center gap-2 rounded px-2 py-1 hover:bg-[var(--surface-elevated)]"
                style={{ background: w.id === selectedId ? "var(--surface-elevated)" : undefined }}
                onClick={() => !editing && onSelect(w.id)}>
                {editing ? (
                  <input autoFocus className={`${settingsInputClass} flex-1`} value={renaming.text}
                    onChange={(e) => setRenaming({ id: w.id, text: e.target.value })}
                    onBlur={finishRename}
                    onKeyDown={(e) => {
                      if (e.key === "Enter") finishRename();
                      if (e.key === "Escape") cancelRename();
                    }} />
                ) : (
                  <>
                    <span className="flex-1 truncate">{w.name}</span>
                    {w.id === active && <span className="text-xs text-[var(--accent)]">{t("workspace.active")}</span>}
                    {signedIn && (getWorkspaceSyncStatus(w.id) === "pending"
                      ? <span className="workspace-sync-badge text-xs text-yellow-400" data-status="pending"><Cloud size={11} className="mr-1 inline" />{t("workspace.pending")}</span>
                      : <span className="workspace-sync-badge text-xs text-[var(--green)]" data-status="synced"><Cloud size={11} className="mr-1 inline" />{t("workspace.synced")}</span>)}
                    <span className="text-xs text-[var(--text-dim)]">{new Date(w.updatedAt).toLocaleDateString()}</span>
                    <span className="hidden gap-1 group-hover:flex">
                      <button type="button" className={`workspace-export ${iconButton}`} title={t("workspace.export")} onClick={(e) => { e.stopPropagation(); void exportOne(w); }}>
                        <Download size={13} />
                      </button>
                      <button type="button" className={iconButton} title={t("workspace.rename")} onClick={(e) => { e.stopPropagation(); startRename(w); }}>
                        <Pencil size={13} />
                      </button>
                      <button type="button" className={iconButton} title={t("workspace.delete")} onClick={(e) => {
                        e.stopPropagation();
                        if (!window.confirm(`${t("workspace.deleteConfirm")} «${w.name}»?`)) return;
                        deleteWorkspace(w.id);
                        if (w.id === selectedId) onSelect("");
                        refreshAfterSends();
                      }}>
                        <Trash2 size={13} />
                      </button>
                    </span>
                  </>
                )}
              </div>
            );
          })}
        </div>
        <input ref={chooser} type="file" accept=".json" className="hidden" onChange={async (e) => {
          const file = e.target.files?.[0];
          if (file) {
            importWorkspaceText(await file.text(), importFallbackName(file.name));
            refresh();
          }
          e.target.value = "";
        }} />
      </div>
    </div>
  );
}
