// Builds the services, runs the checks side by side, then rolls out.
export const inputs = [
  { "key": "environment", "name": "Environment", "type": "string", "required": true },
  { "key": "replicas", "name": "Replicas", "type": "integer", "default": "2" },
  { "key": "dryRun", "name": "Dry run", "type": "boolean", "default": "true" },
  { "key": "services", "name": "Services", "type": "array", "default": "[\"api\", \"worker\"]" },
  { "key": "limits", "name": "Limits", "type": "object", "required": true, "default": "{\"cpu\": 2}" },
  { "key": "labels", "name": "Labels", "type": "json" }
];

export default function Deploy(props: { environment: string; replicas: number; dryRun: boolean }) {
  return (
    <Workflow name="deploy">
      <Task id="build" />
      <Parallel>
        <Task id="unit-tests" />
        <Task id="lint" />
      </Parallel>
      <Task id="rollout" replicas={props.replicas} dryRun={props.dryRun} />
    </Workflow>
  );
}
